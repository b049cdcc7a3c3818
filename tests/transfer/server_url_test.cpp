#include "transfer/server_url.h"

#include <gtest/gtest.h>

namespace pellvane {
namespace {

struct UrlCase {
  const char* name;
  const char* typed;
  const char* remote;
  const char* file_url;
  const char* folder_url;
  bool tls;
  bool sftp;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class ServerUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ServerUrlTest, BuildsTheFileAndFolderUrls) {
  const UrlCase& c = GetParam();
  const ServerUrl url(c.typed);
  EXPECT_EQ(url.FileUrl(c.remote), c.file_url);
  EXPECT_EQ(url.FolderUrl(), c.folder_url);
  EXPECT_EQ(url.ExplicitTls(), c.tls);
  EXPECT_EQ(url.Sftp(), c.sftp);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ServerUrlTest,
    ::testing::Values(
        UrlCase{"Plain", "ftp://example.invalid", "tmp.htm", "ftp://example.invalid/tmp.htm",
                "ftp://example.invalid/", false, false},
        UrlCase{"NoScheme", "example.invalid:2121", "ip.htm", "ftp://example.invalid:2121/ip.htm",
                "ftp://example.invalid:2121/", false, false},
        UrlCase{"SchemeInCapitals", "FTP://example.invalid/", "a.htm",
                "ftp://example.invalid/a.htm", "ftp://example.invalid/", false, false},
        UrlCase{"FolderInUrl", "ftp://example.invalid/www/ip///", "index.htm",
                "ftp://example.invalid/www/ip/index.htm", "ftp://example.invalid/www/ip/", false,
                false},
        UrlCase{"SubfolderInName", "ftp://example.invalid/www", "sub/index.htm",
                "ftp://example.invalid/www/sub/index.htm", "ftp://example.invalid/www/", false,
                false},
        UrlCase{"AbsoluteFromTheRoot", "ftp://example.invalid/www", "/var/www/ip.htm",
                "ftp://example.invalid/%2Fvar/www/ip.htm", "ftp://example.invalid/www/", false,
                false},
        UrlCase{"ExplicitTls", "FtPs://u@example.invalid/www", "ip.htm",
                "ftp://u@example.invalid/www/ip.htm", "ftp://u@example.invalid/www/", true, false},
        UrlCase{"SftpHome", "sftp://example.invalid", "ip.htm", "sftp://example.invalid/~/ip.htm",
                "sftp://example.invalid/~/", false, true},
        UrlCase{"SftpAbsolute", "SFTP://example.invalid", "/srv/ip.htm",
                "sftp://example.invalid/srv/ip.htm", "sftp://example.invalid/~/", false, true},
        UrlCase{"SftpFolderInUrl", "sftp://example.invalid/srv/www", "ip.htm",
                "sftp://example.invalid/srv/www/ip.htm", "sftp://example.invalid/srv/www/", false,
                true},
        UrlCase{"FolderWithBlanksTyped", "ftp://example.invalid/my site", "ip.htm",
                "ftp://example.invalid/my%20site/ip.htm", "ftp://example.invalid/my%20site/", false,
                false},
        UrlCase{"FolderTypedEscaped", "ftp://example.invalid/my%20site", "ip.htm",
                "ftp://example.invalid/my%20site/ip.htm", "ftp://example.invalid/my%20site/", false,
                false},
        UrlCase{"BlanksAndSpecialBytesEscaped", "ftp://example.invalid", "my page #1?a=b%.htm",
                "ftp://example.invalid/my%20page%20%231%3Fa%3Db%25.htm", "ftp://example.invalid/",
                false, false},
        UrlCase{"Utf8AndControlBytesEscaped", "ftp://example.invalid", "s\xC3\xBC\xC3\x9F\r\n.htm",
                "ftp://example.invalid/s%C3%BC%C3%9F%0D%0A.htm", "ftp://example.invalid/", false,
                false},
        UrlCase{"SchemeLikeFolderWithoutScheme", "u:p@example.invalid/a://b", "ip.htm",
                "ftp://u:p@example.invalid/a%3A//b/ip.htm", "ftp://u:p@example.invalid/a%3A//b/",
                false, false},
        UrlCase{"UnreservedKept", "ftp://example.invalid", "A-z_0.9~x",
                "ftp://example.invalid/A-z_0.9~x", "ftp://example.invalid/", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
  const char* name;
  const char* typed;
  const char* password;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class ServerUrlPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(ServerUrlPasswordTest, FindsThePasswordTypedIntoTheUrl) {
  EXPECT_EQ(ServerUrl(GetParam().typed).Password(), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ServerUrlPasswordTest,
    ::testing::Values(
        PasswordCase{"None", "ftp://example.invalid:21/www", ""},
        PasswordCase{"UserOnly", "ftp://user@example.invalid:21", ""},
        PasswordCase{"UserAndPassword", "ftp://user:geheim@example.invalid", "geheim"},
        PasswordCase{"ColonInPassword", "ftp://user:ge:heim@example.invalid:21", "ge:heim"},
        PasswordCase{"AtInPasswordIsNoUrl", "ftp://user:ge@heim@example.invalid", ""},
        PasswordCase{"AtInPathOnly", "ftp://example.invalid/a:b@c", ""},
        PasswordCase{"NoScheme", "user:geheim@example.invalid", "geheim"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellvane
