#include "platform/AddressText.h"
#include "platform/DriveMap.h"
#include "support/TempFolder.h"
#include "support/TestDrives.h"

#include <gtest/gtest.h>

namespace {

class AddressTextTest : public ::testing::Test {
protected:
    void SetUp() override { MapTestDrives(m_dir.path()); }
    void TearDown() override { RefreshDriveMap(); }

    static void expect(const std::string& typed, AddressKind kind, const std::string& path)
    {
        const Address address = ParseAddress(typed);
        EXPECT_EQ(address.kind, kind) << typed;
        EXPECT_EQ(address.path, path) << typed;
    }

    TempFolder m_dir;
};

TEST_F(AddressTextTest, EveryFormTheUserTypesOrPastes)
{
    expect("C:\\dir\\sub", AddressKind::Drive, "C:\\dir\\sub");
    expect("  \"d:/dir//sub/\"  ", AddressKind::Drive, "D:\\dir\\sub\\");
    expect("c:", AddressKind::Drive, "C:\\");
    expect(m_dir.path() + "/資料/x", AddressKind::Drive, "D:\\資料\\x");
    expect("local:\\(C:)\\dir", AddressKind::Virtual, "local:\\(C:)\\dir");
    expect("NETHOOD:\\", AddressKind::Virtual, "NETHOOD:\\");
    expect("\\\\SERVER\\SHARE\\dir", AddressKind::Unc, "\\\\SERVER\\SHARE\\dir");
    expect("//server/share//dir", AddressKind::Unc, "\\\\server\\share\\dir");
    expect("ftp://user@host:21/pub", AddressKind::Ftp, "ftp://user@host:21/pub");
    expect("FTP://host", AddressKind::Ftp, "FTP://host");
}

TEST_F(AddressTextTest, FileUrlsKeepEveryByte)
{
    // %E8%A8%B1 is UTF-8 許, %B3%5C is Big5 許, %FF no text at all, %5C a backslash byte.
    expect("file://" + m_dir.path() + "/%E8%A8%B1", AddressKind::Drive, "D:\\許");
    expect("file://localhost" + m_dir.path() + "/%B3%5C/a%20b", AddressKind::Drive, "D:\\\xC2\xA4~許\\a b");
    expect("file://" + m_dir.path() + "/x%FF%5C", AddressKind::Drive, "D:\\x\xC2\xA4" "FF\xC2\xA4" "5C");
    expect("file:///", AddressKind::Drive, "C:\\");
    expect("file://server/share/dir", AddressKind::Unc, "\\\\server\\share\\dir");
    expect("file://" + m_dir.path() + "/100%", AddressKind::Drive, "D:\\100%");
}

TEST_F(AddressTextTest, WhatNamesNoPlaceIsUnknown)
{
    for (const char* text : {"", "   ", "dir\\sub", "C:dir", "\\\\", "file://host", "http://x/", "local", "1:\\x"})
        EXPECT_EQ(ParseAddress(text).kind, AddressKind::Unknown) << text;
    expect("relative/x", AddressKind::Unknown, "");
}

}  // namespace

namespace {

TEST_F(AddressTextTest, SmbLinksAreSharePaths)
{
    expect("smb://server/share/dir/sub", AddressKind::Unc, "\\\\server\\share\\dir\\sub");
    expect("SMB://server/share/", AddressKind::Unc, "\\\\server\\share\\");
    expect("smb://server/", AddressKind::Unc, "\\\\server");
    expect("smb://server", AddressKind::Unc, "\\\\server");
    expect("smb://127.0.0.1:445/pub/%E8%B3%87%E6%96%99%20x", AddressKind::Unc, "\\\\127.0.0.1\\pub\\資料 x");
    // The user of a link is left to the password store.
    expect("smb://guest@server/share", AddressKind::Unc, "\\\\server\\share");
    // A share on another port, or a host name that holds a separator, is no share path.
    for (const char* text : {"smb://", "smb:///share", "smb://server:139/share", "smb://a%5Cb/share", "smb://a%2Fb/s"})
        EXPECT_EQ(ParseAddress(text).kind, AddressKind::Unknown) << text;
}

TEST(FtpLinkTest, UserHostPortAndFolder)
{
    FtpLink link;
    ASSERT_TRUE(ParseFtpLink("ftp://host/", link));
    EXPECT_EQ(link.host, "host");
    EXPECT_EQ(link.user, "");
    EXPECT_EQ(link.port, 21);
    EXPECT_EQ(link.folder, "/");

    ASSERT_TRUE(ParseFtpLink(" FTP://j%C3%BCrgen@Files.Example:2121/pub/%E8%B3%87%E6%96%99 ", link));
    EXPECT_EQ(link.user, "jürgen");
    EXPECT_EQ(link.host, "Files.Example");
    EXPECT_EQ(link.port, 2121);
    EXPECT_EQ(link.folder, "/pub/資料");

    ASSERT_TRUE(ParseFtpLink("ftp://10.0.0.1", link));
    EXPECT_EQ(link.folder, "/");

    // A password in a link, a port that is none, no host: refused, and the link untouched.
    for (const char* text : {"ftp://u:secret@host/", "ftp://host:0/", "ftp://host:65536/", "ftp://host:x/",
                             "ftp://host:/", "ftp:///pub", "ftp://@/", "http://host/", "ftp://a%2Fb/"}) {
        FtpLink kept;
        kept.host = "kept";
        EXPECT_FALSE(ParseFtpLink(text, kept)) << text;
        EXPECT_EQ(kept.host, "kept") << text;
    }
}

}  // namespace
