// The report options file system/protocol: 23 flag bytes, defaults written when unreadable.
#include "core/protocoloptions.h"
#include "support/tempdatafolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tv;

// Three inputs: no file at all, a 3-byte file and a 40-byte file. Each must load as the defaults
// (flags 0 to 17 on, the rest off) and leave a 23-byte file on disk.
TEST(ProtocolOptionsFile, MissingOrDamagedFileGivesTheDefaultsAndWritesThem)
{
    // QByteArray() is null while the other two are not, and that difference decides whether a file
    // is written at all.
    for (const QByteArray& damaged : {QByteArray(), QByteArray("\x01\x00\x01", 3), QByteArray(40, '\x01')}) {
        test::TempDataFolder folder;
        const QString path = protocol_options_path(folder.path());
        if (!damaged.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        const ProtocolOptions o = load_protocol_options(folder.path());
        for (int i = 0; i < ProtocolOptions::kSize; ++i)
            EXPECT_EQ(o.on(i), i <= 17) << i;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        ASSERT_EQ(bytes.size(), 23);
        // Bytes 17 and 22 are the last "on" and the last "off" default, one of each.
        EXPECT_EQ(bytes.at(17), 1);
        EXPECT_EQ(bytes.at(22), 0);
    }
}

// Changed flags and a reserved byte must survive a save and reload.
TEST(ProtocolOptionsFile, SavedFlagsReadBackWithReservedBytesKept)
{
    test::TempDataFolder folder;
    ProtocolOptions o = ProtocolOptions::defaults();
    o.set(ProtocolOptions::Document, false);
    o.set(ProtocolOptions::NormalScale, true);
    o.bytes[19] = 7; // reserved: kept as read
    ASSERT_TRUE(save_protocol_options(o, folder.path()));
    const ProtocolOptions back = load_protocol_options(folder.path());
    EXPECT_FALSE(back.on(ProtocolOptions::Document));
    EXPECT_TRUE(back.on(ProtocolOptions::NormalScale));
    EXPECT_EQ(back.bytes[19], 7);
}
