/*
 * Wraps a two-column QTreeWidget of names and values above a rich-text label that shows the
 * current row's name and description. Values live as text in column 1 and are read back with
 * toInt. Programmatic writes set m_settingValue so that OnItemChanged ignores them. An operator
 * edit is parsed to its leading integer, written back as that number, and emitted with the row
 * index.
 */
#include "gui/PropertyGrid.h"

#include "shell/IniFile.h"

#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace inkora {

namespace {

// Holds each row's description on column 0, where ShowDescription reads it.
constexpr int kDescriptionRole = Qt::UserRole + 1;

} // namespace

CPropertyGrid::CPropertyGrid(QWidget* parent)
    : QWidget(parent), m_tree(new QTreeWidget(this)), m_description(new QLabel(this)) {
    m_tree->setObjectName(QStringLiteral("propertyTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setAlternatingRowColors(false);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);

    m_description->setObjectName(QStringLiteral("propertyDescription"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_description->setFrameShape(QFrame::StyledPanel);
    // Three lines of the grid's font keep room for the bold name and the description below it.
    m_description->setMinimumHeight(3 * fontMetrics().height());
    m_description->setTextFormat(Qt::RichText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_description);
    setFocusProxy(m_tree);

    connect(m_tree, &QTreeWidget::itemChanged, this, &CPropertyGrid::OnItemChanged);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CPropertyGrid::ShowDescription);
}

int CPropertyGrid::AddProperty(const QString& name, int value, const QString& description, bool editable) {
    auto* item = new QTreeWidgetItem(QStringList{name, QString::number(value)});
    item->setData(0, kDescriptionRole, description);
    item->setBackground(0, palette().brush(QPalette::Button));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    else
        item->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
    item->setFlags(flags);
    // The flag keeps any itemChanged raised while the row is inserted from being read as an
    // operator edit.
    m_settingValue = true;
    m_tree->addTopLevelItem(item);
    m_settingValue = false;
    // Returns the new row's index, which is the index every other method takes.
    return m_tree->topLevelItemCount() - 1;
}

int CPropertyGrid::Count() const {
    return m_tree->topLevelItemCount();
}

int CPropertyGrid::Value(int index) const {
    const auto* item = m_tree->topLevelItem(index);
    // An empty value, as left by ClearValue, and an index out of range both read as 0.
    return item ? item->text(1).toInt() : 0;
}

void CPropertyGrid::SetValue(int index, int value) {
    if (auto* item = m_tree->topLevelItem(index)) {
        m_settingValue = true;
        item->setText(1, QString::number(value));
        m_settingValue = false;
    }
}

void CPropertyGrid::ClearValue(int index) {
    if (auto* item = m_tree->topLevelItem(index)) {
        m_settingValue = true;
        item->setText(1, QString());
        m_settingValue = false;
    }
}

QString CPropertyGrid::Name(int index) const {
    const auto* item = m_tree->topLevelItem(index);
    return item ? item->text(0) : QString();
}

void CPropertyGrid::SetName(int index, const QString& name) {
    if (auto* item = m_tree->topLevelItem(index)) {
        m_settingValue = true;
        item->setText(0, name);
        m_settingValue = false;
        // ShowDescription also shows the name, so renaming the current row refreshes the label.
        if (item == m_tree->currentItem())
            ShowDescription();
    }
}

void CPropertyGrid::SetDescription(int index, const QString& description) {
    if (auto* item = m_tree->topLevelItem(index)) {
        // setData also raises itemChanged, but for column 0, which OnItemChanged ignores.
        item->setData(0, kDescriptionRole, description);
        if (item == m_tree->currentItem())
            ShowDescription();
    }
}

int CPropertyGrid::ParseTypedValue(const QString& text) {
    return CIniFile::ParseLeadingInt(text.trimmed().toStdString());
}

void CPropertyGrid::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_settingValue || column != 1)
        return;
    // Typed "12ab" gives 12. The flag around the rewrite keeps that setText from re-entering this
    // handler.
    const int value = ParseTypedValue(item->text(1));
    // Show the number that was taken, not what was typed.
    m_settingValue = true;
    item->setText(1, QString::number(value));
    m_settingValue = false;
    emit PropertyChanged(m_tree->indexOfTopLevelItem(item), value);
}

void CPropertyGrid::ShowDescription() {
    const auto* item = m_tree->currentItem();
    if (!item) {
        m_description->clear();
        return;
    }
    m_description->setText(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(item->text(0).toHtmlEscaped(), item->data(0, kDescriptionRole).toString().toHtmlEscaped()));
}

} // namespace inkora
