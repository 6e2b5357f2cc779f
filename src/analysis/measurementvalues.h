#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

// The values of one measurement that the oscillogram analysis and the index
// computation read and write, under the record's own field names. The Qt
// measurement record of core/ embeds this struct (the analysis must not
// depend on core/); the signal series travel beside it as TTrend objects.
// 0 means "missing" for every value, as in the stored record.
struct MeasurementValues {
    // Flags of the record.
    bool prz_k = false;   // stored positions differ from the re-analysed ones
    bool store_dt = false; // fresh device record: the analysis locates start_idx/end_idx
    // Set by the loader when the stored lateral pressure is -2 (low-pressure
    // record); a p_si of -2 at the start of the analysis counts as well.
    bool stored_low_pressure = false;
    int lperiod = 100;     // sampling-period code of the row (0 reads as 100)
    double d_m = 0.0;      // date of measurement, day number

    // Characteristic points: sample positions and the cuff pressures there.
    std::int32_t p_dk = 0, p_mk = 0, p_sik = 0, p_syk = 0;
    std::int32_t p_d = 0, p_m = 0, p_si = 0, p_sy = 0;
    std::int32_t start_idx = 0, end_idx = 0;
    std::int32_t start_pressure = 0; // (P[10] + P[11] + P[12]) div 3 of a fresh device record

    // Final pressures and pulse.
    std::int32_t mink = 0, maxk = 0;
    std::int32_t p_puls = 0, p_break = 0;
    std::int32_t m_p = 0;
    std::int32_t amp_ns = 0, amp_m = 0;

    // Rise-time block of the analysis.
    std::int32_t v_izgn = 0;
    std::int32_t v_izgn_peak = 0, v_izgn_rise = 0;
    std::int32_t rise_foot_idx = 0, rise_peak_idx = 0;
    std::int32_t rise_foot_p = 0, rise_peak_p = 0;

    std::int32_t period = 0;  // pulse period, samples
    double rr_sd = 0.0;       // standard deviation of pulse intervals, seconds
    std::vector<double> amp_deficit;
    double amp_deficit_mean = 0.0;

    // Indices.
    double d_k = 0.0;
    std::int32_t cpw = 0, omega = 0;
    double ds = 0.0, mo = 0.0, si = 0.0, uo = 0.0, ui = 0.0;
    double ca = 0.0, ca1 = 0.0, ccc = 0.0;
    std::int32_t pref = 0, f_upref = 0, w_upref = 0, q_upref = 0;
    double ba = 0.0, fs = 0.0, time_v = 0.0, v_ad = 0.0;
    double osv = 0.0, mslj = 0.0, r_e = 0.0, ca_rel = 0.0;

    // Patient values copied when the record is read.
    double pat_weight = 0.0;
    std::int32_t pat_height = 0;

    // Classification texts (English source texts, translated by the interface).
    std::string fs_text, fs_text2, reg_text, adapt_text, precap_text;

    // Working values of the pulse contour and the indices (not stored).
    double t_diast = 0.0;
    std::int32_t notch_decay = 0;
    double decay_ratio = 0.0;
    std::int32_t notch_p_mean = 0;
    std::array<std::int32_t, 5> notch_p{};
    std::int32_t notch_p_count = 0;
    std::int32_t decay_ref = 0;
    std::array<std::int32_t, 5> notch_idx{};
    std::int32_t notch_idx_count = 0;
    double h_age = 0.0;
    double spvr_act = 0.0, spvr_prop = 0.0;
    double map_prop = 0.0;
    double precap_dev = 0.0, precap_hi = 0.0, precap_lo = 0.0;
    std::int32_t reg_index = 0;
    double adapt_level = 0.0;
    std::int32_t eject_len = 0;
    double bsa = 0.0;
    double amp_ratio = 0.0, vol_factor = 0.0;
    std::int32_t amp_dia = 0, amp_mean = 0;
};

} // namespace tv
