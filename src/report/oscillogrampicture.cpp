#include "report/oscillogrampicture.h"

#include "analysis/measurementvalues.h"
#include "analysis/oscillogramanalysis.h"
#include "analysis/ttrend.h"

namespace tv {

namespace {

std::vector<int> values_of(const TIndex& series)
{
    if (!series.HasArray() || series.Count <= 0)
        return {};
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(series.Count), series.Data.size());
    return {series.Data.begin(), series.Data.begin() + static_cast<std::ptrdiff_t>(n)};
}

// `source` shifted so that its element `offset` lands on position 0; positions it does not
// reach are left out at the end and filled with its first value at the front.
std::vector<int> aligned(const std::vector<int>& source, int offset, int length)
{
    if (source.empty() || length <= 0)
        return {};
    std::vector<int> out(static_cast<std::size_t>(length));
    for (int x = 0; x < length; ++x) {
        const long long i = static_cast<long long>(x) + offset;
        if (i < 0)
            out[static_cast<std::size_t>(x)] = source.front();
        else if (i >= static_cast<long long>(source.size()))
            out[static_cast<std::size_t>(x)] = source.back();
        else
            out[static_cast<std::size_t>(x)] = source[static_cast<std::size_t>(i)];
    }
    return out;
}

}  // namespace

int OscillogramPicture::pressureAt(int position) const
{
    if (position < 0 || position >= length())
        return 0;
    return pressure[static_cast<std::size_t>(position)];
}

OscillogramPicture oscillogram_picture(const OscillogramAnalysis& analysis, const TTrend& oscillation,
                                       const TTrend& pressure, const TTrend& recorded,
                                       const MeasurementValues& points)
{
    OscillogramPicture pic;
    pic.pressure = values_of(pressure);
    pic.transformed = values_of(oscillation);
    const int n = std::min(pic.length(), static_cast<int>(pic.transformed.size()));
    pic.pressure.resize(static_cast<std::size_t>(n));
    pic.transformed.resize(static_cast<std::size_t>(n));

    // Element j of a copy lies at recording sample StartSample + j, and position x of the cut
    // series at StartShift + x: the analysis reads its copies the same way.
    const std::vector<int> highPass = values_of(analysis.HighPassCopy);
    if (!highPass.empty())
        pic.highPassed = aligned(highPass, analysis.StartShift - analysis.HighPassCopy.StartSample, n);
    const std::vector<int> raw = values_of(recorded);
    if (!raw.empty() && n > 0)
        pic.primary = aligned(raw, analysis.StartShift, n);

    for (int i = 0; i < analysis.Peaks.Count && i < analysis.Feet.Count; ++i) {
        const int p = analysis.Peaks.Get(i);
        const int f = analysis.Feet.Get(i);
        if (p >= 0 && p < n && f >= 0 && f < n) {
            pic.peaks.push_back(p);
            pic.feet.push_back(f);
        }
    }
    pic.markers = {points.p_dk, points.p_mk, points.p_sik, points.p_syk};
    pic.markerPressure = {points.p_d, points.p_m, points.p_si, points.p_sy};
    pic.samplesPerSecond = 100;
    return pic;
}

}
