#pragma once

#include "tindex.h"

namespace tv {

// A series that also remembers its range, how far its values were shifted,
// where element 0 lies in the recording and the colour it is drawn in.
class TTrend : public TIndex {
public:
    static constexpr std::int32_t NoColor = 0x1FFFFFFF;

    TTrend() = default;
    explicit TTrend(int n) { Create(n); }

    std::int32_t LastShift = 0;
    std::int32_t StartSample = 0;
    std::int32_t TotalShift = 0; // value + TotalShift = value before Normalize
    std::int32_t Max = 0;
    std::int32_t Min = 0;
    std::int32_t Color = NoColor; // 0xBBGGRR

    // Unlike TIndex::Create an empty trend carries no error mark.
    void Create(int n);

    // On an empty series: error mark, Max and Min unchanged.
    void UpdateMinMax();
    void Normalize();
    void SmoothNormalize();
    // Uses the stored Max/Min of both trends (not a fresh scan).
    void ScaleTo(const TTrend& other);
};

// Scales the trend with the smaller Max onto the other; on equal Max the
// second is scaled onto the first.
void ScaleSmallerTo(TTrend& first, TTrend& second);

} // namespace tv
