// What a transfer puts into the log and the messages: no password in any spelling that was
// sent, a server's control characters escaped, and any file name through the upload command.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "publish/publish_ip.h"
#include "support/servers.h"
#include "support/temp_dir.h"
#include "transfer/ftp_command.h"
#include "transfer/inet.h"
#include "transfer/scoped_env.h"
#include "transfer/secret_text.h"
#include "transfer/server_url.h"

namespace pellvane {
namespace {

TEST(SecretMaskTest, MasksEverySpellingWhereItStandsAsThePassword) {
  struct Case {
    const char* typed;
    const char* text;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"e", "530 Authentication failed.", "530 Authentication failed."},
           {"e", "530 Login e refused (e)", "530 Login *** refused (***)"},
           {"p%40ss", "530 p@ss falsch", "530 *** falsch"},
           {"p@ss", "bad url ftp://u:p%40ss@h", "bad url ftp://u:***@h"},
           {"a b", "530 a b, a%20b", "530 ***, ***"},
           {"geheim", "530 geheimnis", "530 geheimnis"},
           {"", "530 Login incorrect.", "530 Login incorrect."},
       }) {
    SecretMask mask;
    mask.Add(c.typed);
    EXPECT_EQ(mask.Apply(c.text), c.shown) << c.typed << " in " << c.text;
  }
}

TEST(ServerUrlTest, LogTextHidesOnlyThePassword) {
  for (const auto& [typed, shown] : std::initializer_list<std::pair<const char*, const char*>>{
           {"user:PW@host/a://b", "user:***@host/a://b"},
           {"ftp://pell:e@host.example/e", "ftp://pell:***@host.example/e"},
           {"FTP://u:p%40s@h:2121/x", "FTP://u:***@h:2121/x"},
           {"sftp://u:k:w@h", "sftp://u:***@h"},
           {"host.example/a:b@c", "host.example/a:b@c"},
           {"ftp://host.example", "ftp://host.example"},
           {"ftp://u:ge@heim@h", "***@h"},
       }) {
    EXPECT_EQ(ServerUrl(typed).WithoutPassword(), shown) << typed;
  }
}

TEST(EscapeControlsTest, ControlCharactersShowAsEscapes) {
  EXPECT_EQ(EscapeControls("404 x\rFTP Fertig\r\n\t\x1b[2J\x7f\xc2\x9b"),
            "404 x\\rFTP Fertig\\r\\n\\t\\x1b[2J\\x7f\\xc2\\x9b");
  EXPECT_EQ(EscapeControls("550 Datei f\xc3\xbcr C:\\Tools \"x\""),
            "550 Datei f\xc3\xbcr C:\\Tools \"x\"");
}

// Any name a file may have comes through the command whole.
TEST(UploadCommandTest, EveryFileNameSplitsBackWhole) {
  for (const char* name :
       {"a\"b", "\"x", "x\"", "my \"page\".htm", "a b", "\"\"", "\" \"", "/srv/it's/ip.htm"}) {
    const std::vector<std::string> words{"put", std::string("/tmp/") + name, name};
    EXPECT_EQ(SplitCommand(UploadCommand(words[1], words[2])), words) << name;
  }
}

TEST(InetSecretsTest, StatusLineShowsNoDecodedPassword) {
  testing::ScopedEnv env;
  env.UnsetProxies();
  testing::EchoServer echo;
  Inet inet;
  const std::string url = echo.Url("/ip?status=401&reason=p%40ss%20wrong");
  inet.SetURL("http://pell:p%40ss@" + url.substr(7));
  EXPECT_EQ(inet.OpenURL(), "");
  EXPECT_EQ(inet.ResponseInfo(), "HTTP/1.1 401 *** wrong");
}

TEST(InetSecretsTest, QuotesInFolderAndRemoteNameUpload) {
  testing::ScopedEnv env;
  env.UnsetProxies();
  testing::FtpServer server;
  testing::TempDir dir;
  const std::string folder = dir.File("a \"b\"");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  testing::WriteFile(folder + "/tmp.htm", "<p>203.0.113.7</p>");
  Inet inet;
  inet.SetURL(server.Url());
  inet.SetUserName("pell");
  inet.SetPassword("vane");
  for (const char* remote : {"say \"hi\".htm", "\"ip\".htm", "i\"p.htm"}) {
    EXPECT_TRUE(inet.Execute("", UploadCommand(folder + "/tmp.htm", remote)))
        << remote << ": " << inet.ResponseInfo();
    EXPECT_EQ(testing::ReadFile(server.root() + "/" + remote), "<p>203.0.113.7</p>") << remote;
  }
}

}  // namespace
}  // namespace pellvane
