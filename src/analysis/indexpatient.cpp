/*
 * Turns civil dates into the record's day numbers and back, picks the weight and height that apply
 * on a measurement date, counts age in years of 365.25 days and reads the sex from its first UTF-8
 * letter. FromPatient gathers all of these into the IndexInputs of one measurement.
 */
#include "analysis/indexpatient.h"

#include "analysis/arith.h"

namespace tv {

namespace {
// Days from 1970-01-01 to 1899-12-30.
constexpr int kEpochOffset = 25569;

int daysFromCivil(int y, int m, int d)
{
    // The year is counted from March so that the leap day falls at its end; 2000-01-15 is
    // therefore counted in year 1999.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

const HeightWeightEntry* entryOnOrAfter(const PatientBody& p, double d)
{
    // The first match in history order wins, and the history keeps the database's order: with
    // entries dated 100 and 200 and d = 150, the entry of day 200 is taken.
    for (const HeightWeightEntry& e : p.history)
        if (e.date >= d)
            return &e;
    return nullptr;
}

bool isOneOf(const std::string& s, std::initializer_list<const char*> letters)
{
    for (const char* l : letters)
        if (s == l)
            return true;
    return false;
}

// The first character of a UTF-8 text (the card keeps one letter, but a
// stored value may carry more).
std::string firstLetter(const std::string& s)
{
    if (s.empty())
        return s;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    std::size_t len = 1;
    if ((c & 0xE0) == 0xC0)
        len = 2;
    else if ((c & 0xF0) == 0xE0)
        len = 3;
    else if ((c & 0xF8) == 0xF0)
        len = 4;
    return s.substr(0, len);
}
} // namespace

int DayNumber(int year, int month, int day)
{
    return daysFromCivil(year, month, day) + kEpochOffset;
}

void CivilDate(int dayNumber, int& year, int& month, int& day)
{
    int z = dayNumber - kEpochOffset + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2);
}

double WeightAt(const PatientBody& p, double d)
{
    const HeightWeightEntry* e = entryOnOrAfter(p, d);
    return e ? e->weight : p.weight;
}

int HeightAt(const PatientBody& p, double d)
{
    const HeightWeightEntry* e = entryOnOrAfter(p, d);
    return e ? e->height : p.height;
}

int AgeAt(const PatientBody& p, double d, int* months)
{
    if (p.birthDate <= 0) {
        if (months)
            *months = 0;
        return 0;
    }
    // Example: 400 days after the birth date give Trunc(1.095) = 1 year, and the remaining 34.75
    // days round to 35, which is 1 month.
    const int years = Trunc((d - p.birthDate) / 365.25);
    if (months)
        *months = Div(Round(d - p.birthDate - years * 365.25), 30);
    return years;
}

int WholeYears(const PatientBody& p, double today)
{
    // Unlike AgeAt, a birth date on or after today also gives 0.
    if (p.birthDate <= 0 || p.birthDate >= today)
        return 0;
    return Trunc((today - p.birthDate) / 365.25);
}

bool IsMale(const std::string& sex)
{
    // Only the first letter counts, so "Male" reads as male; the Cyrillic and Latin capitals look
    // alike but are different code points, so both are listed.
    return isOneOf(firstLetter(sex), {"М", "м", "M", "m"});
}

bool IsSexKnown(const std::string& sex)
{
    return isOneOf(firstLetter(sex), {"F", "M", "W", "f", "m", "w", "Ж", "М", "м"});
}

IndexInputs IndexInputs::FromPatient(const PatientBody& p, double measured, double today, int currentAge)
{
    IndexInputs in;
    in.weight = WeightAt(p, measured);
    in.height = HeightAt(p, measured);
    in.ageAt = AgeAt(p, measured);
    in.sex = p.sex;
    in.birthDate = p.birthDate;
    in.today = today;
    // The step table follows the current age, while ageAt is the age at the measurement date;
    // preCapVal, correctionRequest and pressure keep their defaults for the caller to set.
    in.steps = StepTable::ForAge(currentAge);
    return in;
}

} // namespace tv
