#pragma once

#include <cstdint>
#include <vector>

namespace tv {

// A bounds-checked list of 32-bit integers: sample series and lists of sample
// positions (pulse peaks, pulse feet). No operation throws on bad input: a bad
// index, a missing array or a too short series sets Error to -1 and the
// operation does nothing further (reads give 0). Callers test Error after a
// sequence of operations. The only exception is RunningMean with a zero
// window, a division by zero the analysis treats as its own exception.
//
// "No array" is the state after Create(n <= 0): Count = Allocated = n and Data
// is empty. Data always holds Allocated values when there is an array, so
// every index below Count is valid storage.
class TIndex {
public:
    TIndex() = default;
    explicit TIndex(int n) { Create(n); }

    std::vector<std::int32_t> Data;
    std::int32_t Allocated = 0;
    std::int32_t Count = 0;
    // Mutable so that reads through a const series can still leave the mark.
    mutable std::int32_t Error = 0;

    void Create(int n);
    bool HasArray() const { return !Data.empty(); }

    int Get(int i) const
    {
        if (i < 0 || i >= Count || Data.empty()) {
            Error = -1;
            return 0;
        }
        return Data[static_cast<std::size_t>(i)];
    }
    void Set(int i, int v)
    {
        if (i < 0 || i >= Count || Data.empty()) {
            Error = -1;
            return;
        }
        Data[static_cast<std::size_t>(i)] = v;
    }

    // Moves the data by k + 1 positions but shortens by k (kept as it always was).
    void DeleteFirst(int k);
    void DropLast(int k);
    // 0 when a < 0 or Count < 1; else the first i with Get(i) >= a, or Count - 1.
    int FindFirstAtLeast(int a) const;
    int NextPulsePosition(int x, int limit) const;
    void CopyFrom(const TIndex* other);

    void ShiftRight(int k);
    void Average3();
    void Smooth12();
    void SmoothHead();
    void Smooth();
    void HighPass100();
    void RunningMean(int w);
};

// FindFirstAtLeast on a list that may be missing: -1 for a missing list.
int FindFirstAtLeast(const TIndex* list, int a);

} // namespace tv
