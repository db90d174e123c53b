#pragma once

#include "device/PrinterMessages.h"

#include <optional>
#include <string>
#include <string_view>

namespace inkora {

// The nozzle dialog's two files in the work folder's Align folder, and the number rules of its fields.
// TempVol.txt holds the dialog's state: the 56 field values in field order (group 1 first; left voltage to
// base-plate temperature), then the eight groups' colour indexes (-1: none), each followed by one space, on
// one line. default.txt holds the 84 voltage curve values. Numbers are read and written in the "C" locale,
// whatever the process's locale is. Any thread.
class CNozzleSettingsFile {
public:
    static constexpr int kTempVolNumbers = kHeadGroups * kGroupFields + kHeadGroups;

    struct TempVol {
        std::array<std::array<float, kGroupFields>, kHeadGroups> values{};
        GroupColours colours{-1, -1, -1, -1, -1, -1, -1, -1};
        bool found = false;  // the file could be opened
        int numbersRead = 0; // up to the first text that is not a number
    };
    struct Curve {
        VoltageCurveTable values{};
        bool found = false;
        int numbersRead = 0;
        bool Complete() const { return numbersRead == kCurveValues; }
    };

    static std::string TempVolPath(const std::string& workDir);
    static std::string CurvePath(const std::string& workDir);

    static TempVol LoadTempVol(const std::string& path);
    // Each text counts by its leading number (LeadingNumber). Replaces the file in one step; false with
    // the reason in error when it cannot be written.
    static bool SaveTempVol(const std::string& path, const FieldTexts& texts, const GroupColours& colours,
                            std::string& error);
    static Curve LoadCurve(const std::string& path);

    // A field value as the dialog shows it after loading: "%.1f".
    static std::string Show(float value);
    // The number a text starts with, as atof reads it (blanks, sign, digits, point, exponent); 0 when it
    // starts with no number.
    static double LeadingNumber(std::string_view text);
    // The text as a number when it is one whole (blanks around it allowed); none otherwise.
    static std::optional<float> Number(std::string_view text);
    // A number in TempVol.txt's form: up to six significant digits, fixed or exponent form ("%g").
    static std::string Format(double value);
};

} // namespace inkora
