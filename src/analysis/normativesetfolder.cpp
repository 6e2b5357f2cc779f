/*
 * Maps normative-set names to the files in one folder, where each set has a .mnx ranges file plus
 * normatives, percentiles and rules files. Deleting a set removes all four files. "Default" loads
 * the factory file and saves it as the resting-state set. The pediatric copies overwrite a set's
 * workbook with the resting set's. The resting-state name is fixed at construction and is never
 * deleted.
 */
#include "analysis/normativesetfolder.h"

#include "analysis/normativesetfile.h"

#include <algorithm>
#include <system_error>

namespace tv {

namespace fs = std::filesystem;

NormativeSetFolder::NormativeSetFolder(fs::path minmaxDir, std::string restingName)
    : dir_(std::move(minmaxDir)), resting_(std::move(restingName))
{
}

bool NormativeSetFolder::IsValidName(const std::string& name)
{
    // Excluding separators, "." and ".." keeps dir_ / name inside the folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<std::string> NormativeSetFolder::names() const
{
    std::vector<std::string> out;
    std::error_code ec;
    // Any iteration error ends the listing quietly, so an unreadable folder gives an empty or
    // partial list.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".mnx" && it->is_regular_file(ec))
            out.push_back(p.stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path NormativeSetFolder::rangesFile(const std::string& name) const
{
    return dir_ / (name + ".mnx");
}

fs::path NormativeSetFolder::normativesFile(const std::string& name) const
{
    return dir_ / (name + "_normatives.xls");
}

fs::path NormativeSetFolder::percentilesFile(const std::string& name) const
{
    return dir_ / (name + "_percentiles.xls");
}

fs::path NormativeSetFolder::rulesFile(const std::string& name) const
{
    return dir_ / (name + ".da");
}

fs::path NormativeSetFolder::factoryFile() const
{
    return dir_ / "default";
}

bool NormativeSetFolder::saveNeedsConfirmation(const std::string& name, const std::string& currentName) const
{
    std::error_code ec;
    // Saving under the current name never asks. An error from exists counts as "not there".
    return name != currentName && fs::exists(rangesFile(name), ec);
}

bool NormativeSetFolder::remove(const std::string& name) const
{
    if (!IsValidName(name) || name == resting_)
        return false;
    bool ok = true;
    // Every file is tried even after one fails. A missing file is not an error for fs::remove, so
    // it does not clear ok.
    for (const fs::path& p : {rangesFile(name), normativesFile(name), percentilesFile(name), rulesFile(name)}) {
        std::error_code ec;
        fs::remove(p, ec);
        if (ec)
            ok = false;
    }
    return ok;
}

int NormativeSetFolder::restoreFactory() const
{
    TMMax set;
    // The factory file is also its own fallback, so if it is missing the read fails and this
    // returns -1.
    if (LoadNormativeSet(set, factoryFile(), factoryFile()) != 0)
        return -1;
    return SaveNormativeSet(set, rangesFile(resting_));
}

bool NormativeSetFolder::copyOver(const fs::path& from, const fs::path& to) const
{
    std::error_code ec;
    // When the target is the resting set itself, from equals to and nothing is copied.
    if (from == to || !fs::exists(from, ec))
        return false;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool NormativeSetFolder::copyRestingPercentiles(const std::string& name) const
{
    return IsValidName(name) && copyOver(percentilesFile(resting_), percentilesFile(name));
}

bool NormativeSetFolder::copyRestingNormatives(const std::string& name) const
{
    return IsValidName(name) && copyOver(normativesFile(resting_), normativesFile(name));
}

} // namespace tv
