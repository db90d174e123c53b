#pragma once

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace inkora {

// A small property grid: integer properties in rows (grey name column, value column), no header, and a
// description area below that explains the selected property. Editable values take whatever the operator
// types and keep its leading whole number ("12ab" gives 12, text without a number gives 0).
// Properties are addressed by their index in the order they were added. UI thread only.
class CPropertyGrid : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyGrid(QWidget* parent = nullptr);

    int AddProperty(const QString& name, int value, const QString& description, bool editable);
    int Count() const;

    int Value(int index) const;
    void SetValue(int index, int value);
    // Shows no value (Value() then gives 0).
    void ClearValue(int index);
    QString Name(int index) const;
    void SetName(int index, const QString& name);
    void SetDescription(int index, const QString& description);

    // The typed text's leading whole number, after optional blanks and a sign.
    static int ParseTypedValue(const QString& text);

    QTreeWidget* Tree() const { return m_tree; }

signals:
    // The operator changed a value (not emitted for SetValue).
    void PropertyChanged(int index, int value);

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void ShowDescription();

    QTreeWidget* m_tree;
    QLabel* m_description;
    bool m_settingValue = false;
};

} // namespace inkora
