/*
 * Checks a normative-set folder against a fresh temporary directory. The fixture fills it with the
 * files of two sets, "В покое" and "Нагрузка", plus an unrelated notes.txt, and saves a factory
 * set under "default". The tests cover four things: listing the sets, asking for confirmation
 * before overwriting the resting set, refusing to remove it, and copying the factory and resting
 * tables.
 */
#include "analysis/legacytext.h"
#include "analysis/normativesetfile.h"
#include "analysis/normativesetfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tv {
namespace {

namespace fs = std::filesystem;

class SetFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        // A random suffix keeps separate runs from sharing or deleting each other's directory.
        dir = fs::temp_directory_path() / ("tv-setfolder-" + std::to_string(rd()));
        fs::create_directories(dir);
        for (const char* f : {"В покое.mnx", "В покое_percentiles.xls", "В покое_normatives.xls", "В покое.da",
                              "Нагрузка.mnx", "Нагрузка_percentiles.xls", "Нагрузка.da", "notes.txt"})
            std::ofstream(dir / f) << f;
        TMMax factory;
        factory.StateName = "factory";
        factory.Rows.assign(22, TMMaxRow{1, 2, 0, 1});
        // restoreFactory reads this "default" file; the last test deletes it to force the -1
        // failure.
        ASSERT_EQ(SaveNormativeSet(factory, dir / "default"), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(SetFolder, ListsSetsAndGuardsTheRestingSet)
{
    const NormativeSetFolder folder(dir, "В покое");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"В покое", "Нагрузка"}));
    EXPECT_TRUE(folder.saveNeedsConfirmation("Нагрузка", "В покое"));
    EXPECT_FALSE(folder.saveNeedsConfirmation("Нагрузка", "Нагрузка"));
    EXPECT_FALSE(folder.saveNeedsConfirmation("Новый", "В покое"));

    EXPECT_FALSE(folder.remove("В покое"));
    // A name with a parent step is refused as well.
    EXPECT_FALSE(folder.remove("../В покое"));
    EXPECT_TRUE(fs::exists(dir / "В покое.mnx"));
    EXPECT_TRUE(folder.remove("Нагрузка"));
    for (const char* f : {"Нагрузка.mnx", "Нагрузка_percentiles.xls", "Нагрузка.da"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"В покое"});
}

TEST_F(SetFolder, DefaultButtonsCopyFactoryAndRestingTables)
{
    const NormativeSetFolder folder(dir, "В покое");
    ASSERT_EQ(folder.restoreFactory(), 0);
    TMMax resting;
    ASSERT_EQ(LoadNormativeSet(resting, folder.rangesFile("В покое")), 0);
    EXPECT_EQ(resting.StateName, "factory");

    EXPECT_TRUE(folder.copyRestingPercentiles("Нагрузка"));
    EXPECT_EQ(ReadFileBytes(dir / "Нагрузка_percentiles.xls"), "В покое_percentiles.xls");
    EXPECT_TRUE(folder.copyRestingNormatives("Нагрузка"));
    EXPECT_EQ(ReadFileBytes(dir / "Нагрузка_normatives.xls"), "В покое_normatives.xls");
    // Copying the resting set onto itself reports failure.
    EXPECT_FALSE(folder.copyRestingPercentiles("В покое")); // onto itself

    fs::remove(dir / "default");
    EXPECT_EQ(folder.restoreFactory(), -1);
}

} // namespace
} // namespace tv
