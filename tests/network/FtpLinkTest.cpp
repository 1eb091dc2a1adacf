// An ftp: link opened from outside goes to the stored site of its host, port and user,
// connects it and shows the link's folder, as the user would open them in the tree.
#include <gtest/gtest.h>

#include "network/FtpWindowFixture.h"

namespace {

using FtpLinkTest = FtpWindowFixture;

TEST_F(FtpLinkTest, TheStoredSiteIsConnectedAndTheLinksFolderShown)
{
    const std::string site = "ftp://user@127.0.0.1:" + std::to_string(m_server.port());
    const int bookmarks = m_form->bookmarkRoot()->childCount();
    m_form->OpenFtpLink(site + "/docs/");
    ASSERT_NE(m_form->FTPEnumForm.data(), nullptr) << m_errors.join('\n').toStdString();
    EXPECT_TRUE(m_form->FTPEnumForm->connected());
    QTreeWidgetItem* docs = child(m_site, "docs");
    ASSERT_NE(docs, nullptr) << captions(m_site).join(',').toStdString();
    EXPECT_EQ(m_form->FolderTreeView->currentItem(), docs);
    // The site the tree already held was used: no second one among the bookmarks.
    EXPECT_EQ(m_form->bookmarkRoot()->childCount(), bookmarks);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();

    // A folder the site does not have stops at the nearest one, saying so.
    m_form->OpenFtpLink(site + "/docs/%E6%B2%92%E6%9C%89");
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("/docs/沒有"))) << m_errors.front().toStdString();
    EXPECT_EQ(m_form->FolderTreeView->currentItem(), docs);

    // A link with a password is refused as a whole, and nothing is connected for it.
    m_errors.clear();
    m_form->OpenFtpLink("ftp://user:secret@127.0.0.1:" + std::to_string(m_server.port()) + "/");
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_form->FolderTreeView->currentItem(), docs);
}

} // namespace
