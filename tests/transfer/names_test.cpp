// The texts the transfer component takes apart or shows: the server URL as typed, the
// operation, and what a log line or message box may show of a password or a server's reply.
#include <gtest/gtest.h>

#include "publish/publish_ip.h"
#include "transfer/ftp_command.h"
#include "transfer/secret_text.h"
#include "transfer/server_url.h"

namespace pellvane {
namespace {

TEST(ServerUrlTest, BuildsTheFileAndFolderUrls) {
  struct Case {
    const char *typed, *remote, *file_url, *folder_url;
    bool tls, sftp;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"example.invalid:2121", "ip.htm", "ftp://example.invalid:2121/ip.htm",
            "ftp://example.invalid:2121/", false, false},
           {"FtPs://u@example.invalid/www", "ip.htm", "ftp://u@example.invalid/www/ip.htm",
            "ftp://u@example.invalid/www/", true, false},
           {"SFTP://example.invalid/srv/www", "/srv/ip.htm", "sftp://example.invalid/srv/ip.htm",
            "sftp://example.invalid/srv/www/", false, true},
           {"ftp://example.invalid/my%20site", "my page #1?a=b%\xC3\xBC\r\n.htm",
            "ftp://example.invalid/my%20site/my%20page%20%231%3Fa%3Db%25%C3%BC%0D%0A.htm",
            "ftp://example.invalid/my%20site/", false, false},
           {"u:p@example.invalid/a://b", "ip.htm", "ftp://u:p@example.invalid/a%3A//b/ip.htm",
            "ftp://u:p@example.invalid/a%3A//b/", false, false}}) {
    const ServerUrl url(c.typed);
    EXPECT_EQ(url.FileUrl(c.remote), c.file_url) << c.typed << " " << c.remote;
    EXPECT_EQ(url.FolderUrl(), c.folder_url) << c.typed;
    EXPECT_EQ(url.ExplicitTls(), c.tls) << c.typed;
    EXPECT_EQ(url.Sftp(), c.sftp) << c.typed;
  }
}

TEST(ServerUrlTest, FindsThePasswordTypedIntoTheUrlAndHidesOnlyIt) {
  for (const auto& [typed, password, shown] :
       std::initializer_list<std::tuple<const char*, const char*, const char*>>{
           {"ftp://example.invalid:21/www", "", "ftp://example.invalid:21/www"},
           {"ftp://user@example.invalid:21", "", "ftp://user@example.invalid:21"},
           {"ftp://pell:e@host.example/e", "e", "ftp://pell:***@host.example/e"},
           {"sftp://u:ge:heim@h:21", "ge:heim", "sftp://u:***@h:21"},
           {"FTP://u:p%40s@h:2121/x", "p%40s", "FTP://u:***@h:2121/x"},
           {"ftp://u:ge@heim@h", "", "***@h"},
           {"ftp://example.invalid/a:b@c", "", "ftp://example.invalid/a:b@c"},
           {"user:PW@host/a://b", "PW", "user:***@host/a://b"}}) {
    EXPECT_EQ(ServerUrl(typed).Password(), password) << typed;
    EXPECT_EQ(ServerUrl(typed).WithoutPassword(), shown) << typed;
  }
}

TEST(SecretMaskTest, MasksEverySpellingWhereItStandsAsThePassword) {
  for (const auto& [typed, text, shown] :
       std::initializer_list<std::tuple<const char*, const char*, const char*>>{
           {"e", "530 Authentication failed.", "530 Authentication failed."},
           {"e", "530 Login e refused (e)", "530 Login *** refused (***)"},
           {"p%40ss", "530 p@ss falsch", "530 *** falsch"},
           {"p@ss", "bad url ftp://u:p%40ss@h", "bad url ftp://u:***@h"},
           {"a b", "530 a b, a%20b", "530 ***, ***"},
           {"geheim", "530 geheimnis", "530 geheimnis"},
           {"", "530 Login incorrect.", "530 Login incorrect."}}) {
    SecretMask mask;
    mask.Add(typed);
    EXPECT_EQ(mask.Apply(text), shown) << typed << " in " << text;
  }
  EXPECT_EQ(EscapeControls("404 x\rFTP Fertig\r\n\t\x1b[2J\x7f\xc2\x9b \xc3\xbc\\ \"x\""),
            "404 x\\rFTP Fertig\\r\\n\\t\\x1b[2J\\x7f\\xc2\\x9b \xc3\xbc\\ \"x\"");
}

TEST(SplitCommandTest, SplitsIntoWordsHonouringQuotes) {
  using Words = std::vector<std::string>;
  for (const auto& [command, words] :
       std::initializer_list<std::pair<const char*, std::optional<Words>>>{
           {"put /tmp/tmp.htm index.htm", Words{"put", "/tmp/tmp.htm", "index.htm"}},
           {"", Words{}},
           {"  put   a  b  ", Words{"put", "a", "b"}},
           {"put \"/home/a b/tmp.htm\" \"my page.htm\"",
            Words{"put", "/home/a b/tmp.htm", "my page.htm"}},
           {"put \"/home/a b/tmp.htm index.htm", std::nullopt},
           {"put \"a\"b c", std::nullopt},
           {"put a\"b c", Words{"put", "a\"b", "c"}},
           {"put \"a\"\"b\" c", Words{"put", "a\"b", "c"}}}) {
    EXPECT_EQ(SplitCommand(command), words) << command;
  }
  // Any name a file may have comes through the upload command whole.
  for (const char* name :
       {"a\"b", "\"x", "x\"", "my \"page\".htm", "\"\"", "\" \"", "/srv/it's/ip.htm"}) {
    const Words words{"put", std::string("/tmp/") + name, name};
    EXPECT_EQ(SplitCommand(UploadCommand(words[1], words[2])), words) << name;
  }
}

}  // namespace
}  // namespace pellvane
