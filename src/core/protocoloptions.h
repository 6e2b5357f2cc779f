#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace tv {

// What the printed reports show: file "system/protocol" of the data folder, one flag byte
// per option (1 = on), exactly 23 bytes.
struct ProtocolOptions {
    enum Flag : int {
        BiologicalAge = 0,
        HemodynamicType = 1,
        MedicalConclusion = 2,
        ActualCoSvMap = 3,
        InvertedPressures = 4,
        ActualSvr = 5,
        DiseaseCode = 6,
        Queue = 7,
        Category = 8,
        Conditions = 9,
        Diagnosis = 10,
        Information = 11,
        AttendingDoctor = 12,
        Document = 13,
        Age = 14,
        Oscillogram = 15,
        Division = 16,
        FormalizedConclusion = 17,
        SystolicThreshold = 21,
        NormalScale = 22,
    };
    static constexpr int kSize = 23;

    std::array<std::uint8_t, kSize> bytes{};

    bool on(int flag) const { return flag >= 0 && flag < kSize && bytes[static_cast<std::size_t>(flag)] == 1; }
    void set(int flag, bool value);

    // Options 0 .. 17 on, 18 .. 22 off.
    static ProtocolOptions defaults();
};

QString protocol_options_path(const QString& folder);
// Reads "system/protocol" under `folder`. A file that cannot be read, or is not 23 bytes
// long, gives the defaults, and they are written.
ProtocolOptions load_protocol_options(const QString& folder);
bool save_protocol_options(const ProtocolOptions& options, const QString& folder);

}
