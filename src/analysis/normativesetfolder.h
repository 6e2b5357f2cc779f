#pragma once

// The normative sets of a data folder (system/minmax): names, the files of a set, and
// the rules of the normatives window's "Save", "Delete", "Default" and pediatric
// "Default" buttons. Set names are file names: a name with a path in it is refused.

#include <filesystem>
#include <string>
#include <vector>

namespace tv {

class NormativeSetFolder {
public:
    // restingName: the resting-state set, which cannot be deleted ("В покое").
    NormativeSetFolder(std::filesystem::path minmaxDir, std::string restingName);

    const std::filesystem::path& dir() const { return dir_; }
    const std::string& restingName() const { return resting_; }

    static bool IsValidName(const std::string& name);

    // Names of the .mnx files without extension, sorted.
    std::vector<std::string> names() const;

    std::filesystem::path rangesFile(const std::string& name) const;      // N.mnx
    std::filesystem::path normativesFile(const std::string& name) const;  // N_normatives.xls
    std::filesystem::path percentilesFile(const std::string& name) const; // N_percentiles.xls
    std::filesystem::path rulesFile(const std::string& name) const;       // N.da
    std::filesystem::path factoryFile() const;                            // default

    // "Save" asks before overwriting when it would replace another existing set.
    bool saveNeedsConfirmation(const std::string& name, const std::string& currentName) const;

    // Deletes the four files of a set; refused (false) for the resting-state set or an
    // invalid name. Missing files are no failure.
    bool remove(const std::string& name) const;

    // "Default": the factory file written as the resting-state set. 0 or -1.
    int restoreFactory() const;

    // The pediatric "Default" buttons: the resting-state set's workbook copied over the
    // one of `name`. False when there is nothing to copy or the copy failed.
    bool copyRestingPercentiles(const std::string& name) const;
    bool copyRestingNormatives(const std::string& name) const;

private:
    bool copyOver(const std::filesystem::path& from, const std::filesystem::path& to) const;

    std::filesystem::path dir_;
    std::string resting_;
};

} // namespace tv
