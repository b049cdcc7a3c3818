// The texts the transfer component takes apart: the server URL as typed, and the operation.
#include <gtest/gtest.h>

#include "transfer/ftp_command.h"
#include "transfer/server_url.h"

namespace pellvane {
namespace {

TEST(ServerUrlTest, BuildsTheFileAndFolderUrls) {
  struct Case {
    const char *typed, *remote, *file_url, *folder_url;
    bool tls, sftp;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ftp://example.invalid", "tmp.htm", "ftp://example.invalid/tmp.htm",
            "ftp://example.invalid/", false, false},
           {"example.invalid:2121", "ip.htm", "ftp://example.invalid:2121/ip.htm",
            "ftp://example.invalid:2121/", false, false},
           {"FTP://example.invalid/", "a.htm", "ftp://example.invalid/a.htm",
            "ftp://example.invalid/", false, false},
           {"ftp://example.invalid/www/ip///", "index.htm",
            "ftp://example.invalid/www/ip/index.htm", "ftp://example.invalid/www/ip/", false,
            false},
           {"ftp://example.invalid/www", "sub/index.htm", "ftp://example.invalid/www/sub/index.htm",
            "ftp://example.invalid/www/", false, false},
           {"ftp://example.invalid/www", "/var/www/ip.htm",
            "ftp://example.invalid/%2Fvar/www/ip.htm", "ftp://example.invalid/www/", false, false},
           {"FtPs://u@example.invalid/www", "ip.htm", "ftp://u@example.invalid/www/ip.htm",
            "ftp://u@example.invalid/www/", true, false},
           {"sftp://example.invalid", "ip.htm", "sftp://example.invalid/~/ip.htm",
            "sftp://example.invalid/~/", false, true},
           {"SFTP://example.invalid", "/srv/ip.htm", "sftp://example.invalid/srv/ip.htm",
            "sftp://example.invalid/~/", false, true},
           {"sftp://example.invalid/srv/www", "ip.htm", "sftp://example.invalid/srv/www/ip.htm",
            "sftp://example.invalid/srv/www/", false, true},
           {"ftp://example.invalid/my site", "ip.htm", "ftp://example.invalid/my%20site/ip.htm",
            "ftp://example.invalid/my%20site/", false, false},
           {"ftp://example.invalid/my%20site", "ip.htm", "ftp://example.invalid/my%20site/ip.htm",
            "ftp://example.invalid/my%20site/", false, false},
           {"ftp://example.invalid", "my page #1?a=b%.htm",
            "ftp://example.invalid/my%20page%20%231%3Fa%3Db%25.htm", "ftp://example.invalid/",
            false, false},
           {"ftp://example.invalid", "s\xC3\xBC\xC3\x9F\r\n.htm",
            "ftp://example.invalid/s%C3%BC%C3%9F%0D%0A.htm", "ftp://example.invalid/", false,
            false},
           {"ftp://example.invalid", "A-z_0.9~x", "ftp://example.invalid/A-z_0.9~x",
            "ftp://example.invalid/", false, false}}) {
    const ServerUrl url(c.typed);
    EXPECT_EQ(url.FileUrl(c.remote), c.file_url) << c.typed << " " << c.remote;
    EXPECT_EQ(url.FolderUrl(), c.folder_url) << c.typed;
    EXPECT_EQ(url.ExplicitTls(), c.tls) << c.typed;
    EXPECT_EQ(url.Sftp(), c.sftp) << c.typed;
  }
}

TEST(ServerUrlTest, FindsThePasswordTypedIntoTheUrl) {
  for (const auto& [typed, password] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ftp://example.invalid:21/www", ""},
           {"ftp://user@example.invalid:21", ""},
           {"ftp://user:geheim@example.invalid", "geheim"},
           {"ftp://user:ge:heim@example.invalid:21", "ge:heim"},
           {"ftp://user:ge@heim@example.invalid", "ge@heim"},
           {"ftp://example.invalid/a:b@c", ""},
           {"user:geheim@example.invalid", "geheim"}}) {
    EXPECT_EQ(ServerUrl(typed).Password(), password) << typed;
  }
}

TEST(SplitCommandTest, SplitsIntoWordsHonouringQuotes) {
  using Words = std::vector<std::string>;
  for (const auto& [command, words] :
       std::initializer_list<std::pair<const char*, std::optional<Words>>>{
           {"put /tmp/tmp.htm index.htm", Words{"put", "/tmp/tmp.htm", "index.htm"}},
           {"dir", Words{"dir"}},
           {"", Words{}},
           {"   ", Words{}},
           {"  put   a  b  ", Words{"put", "a", "b"}},
           {"put \"/home/a b/tmp.htm\" \"my page.htm\"",
            Words{"put", "/home/a b/tmp.htm", "my page.htm"}},
           {"put \"\" b", Words{"put", "", "b"}},
           {"put \"/home/a b/tmp.htm index.htm", std::nullopt},
           {"put \"a\"b c", std::nullopt},
           {"put a\"b c", std::nullopt},
           {"put \"a\"\"b\" c", std::nullopt}}) {
    EXPECT_EQ(SplitCommand(command), words) << command;
  }
}

}  // namespace
}  // namespace pellvane
