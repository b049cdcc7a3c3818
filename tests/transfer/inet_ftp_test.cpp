// Inet's FTP operations against a real FTP server on 127.0.0.1: uploads read back byte for
// byte, where relative and absolute names land, one login for a whole publish, the listing
// in chunks, refused commands, and failures with the server's code and text.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "support/servers.h"
#include "support/temp_dir.h"
#include "transfer/inet.h"
#include "transfer/remote_bytes.h"
#include "transfer/scoped_env.h"

namespace pellvane {
namespace {

using testing::BinaryBytes;
using testing::Count;
using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;

// The shared server's login; a password that shows up in no path or server text.
testing::FtpOptions Login() {
  testing::FtpOptions options;
  options.user = "pell";
  options.password = "Kennwort-7q";
  return options;
}

class InetFtpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing::FtpServer>(Login()); }
  static void TearDownTestSuite() { server_.reset(); }

  InetFtpTest() : seen_(server_->Commands().size()) {
    env_.UnsetProxies();
    inet_.SetProtocol(icFTP);
    inet_.SetURL(server_->Url());
    inet_.SetUserName(Login().user);
    inet_.SetPassword(Login().password);
    inet_.SetStateChanged([this](std::int16_t state) { states_.push_back(state); });
  }

  // A local file with these bytes, under a name of the test's own.
  std::string Local(const std::string& bytes, const std::string& name = "tmp.htm") {
    WriteFile(local_.File(name), bytes);
    return local_.File(name);
  }
  // The commands the server received since the test began.
  std::vector<std::string> NewCommands() const { return testing::LoggedSince(*server_, seen_); }
  std::string Served(const std::string& path) const { return ReadFile(server_->root() + path); }

  static std::unique_ptr<testing::FtpServer> server_;
  testing::ScopedEnv env_;
  testing::TempDir local_;
  std::size_t seen_;
  Inet inet_;
  std::vector<std::int16_t> states_;
};

std::unique_ptr<testing::FtpServer> InetFtpTest::server_;

TEST_F(InetFtpTest, UploadsEveryByteAndReplacesAnOlderFileWhole) {
  const std::string bytes = BinaryBytes();
  EXPECT_TRUE(inet_.Execute("", "put " + Local(bytes + bytes + bytes) + " binary.htm"));
  ASSERT_EQ(inet_.ResponseCode(), 0) << inet_.ResponseInfo();
  EXPECT_EQ(Served("/binary.htm"), bytes + bytes + bytes);
  EXPECT_TRUE(inet_.Execute("", "put " + Local(bytes) + " binary.htm"));
  EXPECT_EQ(Served("/binary.htm"), bytes) << "no tail of the older file is left";
  EXPECT_EQ(states_, (std::vector<std::int16_t>{icResponseCompleted, icResponseCompleted}));
}

TEST_F(InetFtpTest, RelativeNamesStartInTheUrlFolderAbsoluteOnesAtTheRoot) {
  std::filesystem::create_directories(server_->root() + "/www/ip");
  inet_.SetURL(server_->Url() + "/www");
  const std::string local = Local("page");
  EXPECT_TRUE(inet_.Execute("", "put " + local + " rel.htm"));
  EXPECT_TRUE(inet_.Execute("", "put " + local + " ip/sub.htm"));
  EXPECT_TRUE(inet_.Execute("", "put " + local + " /abs.htm"));
  inet_.SetURL(server_->Url());
  EXPECT_TRUE(inet_.Execute("", "put " + local + " login.htm"));
  EXPECT_EQ(Served("/www/rel.htm"), "page");
  EXPECT_EQ(Served("/www/ip/sub.htm"), "page");
  EXPECT_EQ(Served("/abs.htm"), "page");
  EXPECT_EQ(Served("/login.htm"), "page");
  EXPECT_FALSE(FileExists(server_->root() + "/www/abs.htm"));
}

TEST_F(InetFtpTest, QuotedPathsMayHoldBlanks) {
  std::filesystem::create_directories(local_.File("program folder"));
  std::filesystem::create_directories(server_->root() + "/my site");
  WriteFile(local_.File("program folder/tmp.htm"), "blanks");
  EXPECT_TRUE(inet_.Execute(
      "", "put \"" + local_.File("program folder/tmp.htm") + "\" \"my site/my page.htm\""));
  EXPECT_EQ(inet_.ResponseCode(), 0) << inet_.ResponseInfo();
  EXPECT_EQ(Served("/my site/my page.htm"), "blanks");

  inet_.SetURL(server_->Url() + "/my site");  // a folder with a blank typed into the URL
  EXPECT_TRUE(inet_.Execute("", "put \"" + local_.File("program folder/tmp.htm") + "\" url.htm"));
  EXPECT_EQ(inet_.ResponseCode(), 0) << inet_.ResponseInfo();
  EXPECT_EQ(Served("/my site/url.htm"), "blanks");
}

TEST_F(InetFtpTest, OneLoginServesPutDirAndClose) {
  EXPECT_TRUE(inet_.Execute("", "put " + Local("one") + " one.htm"));
  EXPECT_TRUE(inet_.Execute("", "dir"));
  EXPECT_TRUE(inet_.Execute("", "close"));
  EXPECT_EQ(inet_.ResponseCode(), 0);
  EXPECT_EQ(states_, std::vector<std::int16_t>(3, icResponseCompleted));
  const auto commands = NewCommands();
  EXPECT_EQ(Count(commands, "USER "), 1) << ::testing::PrintToString(commands);
  EXPECT_EQ(Count(commands, "PASS "), 1);
  EXPECT_EQ(Count(commands, "STOR "), 1);
  EXPECT_EQ(Count(commands, "LIST"), 1);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "QUIT");
  // After close the next operation logs in anew.
  EXPECT_TRUE(inet_.Execute("", "put " + Local("two") + " one.htm"));
  EXPECT_EQ(Count(NewCommands(), "USER "), 2);
  EXPECT_EQ(Served("/one.htm"), "two");
}

TEST_F(InetFtpTest, ListingIsReadInChunksUntilEmpty) {
  std::filesystem::create_directories(server_->root() + "/list");
  for (int i = 0; i < 40; ++i) {
    WriteFile(server_->root() + "/list/file-with-a-rather-long-name-" + std::to_string(i), "x");
  }
  inet_.SetURL(server_->Url() + "/list");
  EXPECT_TRUE(inet_.Execute("", "put " + Local("listed") + " uploaded.htm"));
  EXPECT_TRUE(inet_.Execute("", "dir"));
  std::string listing;
  int chunks = 0;
  for (std::string chunk = inet_.GetChunk(1024); !chunk.empty(); chunk = inet_.GetChunk(1024)) {
    EXPECT_LE(chunk.size(), 1024u);
    listing += chunk;
    ++chunks;
  }
  EXPECT_GE(chunks, 3);
  EXPECT_NE(listing.find("uploaded.htm"), std::string::npos);
  EXPECT_NE(listing.find("file-with-a-rather-long-name-39"), std::string::npos);
  EXPECT_EQ(inet_.GetChunk(1024), "") << "stays empty once read";
}

TEST_F(InetFtpTest, FailedRequestHandsOutNoListingOfAnEarlierOne) {
  EXPECT_TRUE(inet_.Execute("", "dir"));
  EXPECT_FALSE(inet_.Execute("", "put " + local_.File("missing.htm") + " x.htm"));
  EXPECT_EQ(inet_.GetChunk(1024), "");
  EXPECT_TRUE(inet_.Execute("", "dir"));
  EXPECT_FALSE(inet_.Execute("", "delete x.htm"));
  EXPECT_EQ(inet_.GetChunk(1024), "");
}

TEST_F(InetFtpTest, CommandsOtherThanPutDirCloseAreRefusedWithoutReachingTheServer) {
  const std::string local = Local("never");
  for (const std::string& op :
       {std::string("delete x.htm"), std::string("get x.htm"), "put " + local,
        "put " + local + " a.htm b.htm", std::string("dir /"), std::string("close now"),
        "put \"" + local + " open.htm", std::string(""), std::string("   ")}) {
    states_.clear();
    EXPECT_FALSE(inet_.Execute("", op)) << op;
    EXPECT_EQ(inet_.ResponseCode(), 500) << op;
    EXPECT_NE(inet_.ResponseInfo().find(op), std::string::npos) << inet_.ResponseInfo();
    EXPECT_EQ(states_, std::vector<std::int16_t>{icError}) << op;
  }
  EXPECT_TRUE(NewCommands().empty());
  // Verbs in any letter case.
  EXPECT_TRUE(inet_.Execute("", "PUT " + local + " upper.htm"));
  EXPECT_TRUE(inet_.Execute("", "Dir"));
  EXPECT_TRUE(inet_.Execute("", "CLOSE"));
  EXPECT_EQ(Served("/upper.htm"), "never");
}

TEST_F(InetFtpTest, LineEndsInARemoteNameSendNoCommandOfTheirOwn) {
  WriteFile(server_->root() + "/keep.htm", "kept");
  EXPECT_FALSE(inet_.Execute("", "put " + Local("evil") + " \"x.htm\r\nDELE keep.htm\""));
  EXPECT_NE(inet_.ResponseCode(), 0);
  EXPECT_EQ(Count(NewCommands(), "DELE"), 0);
  EXPECT_EQ(Served("/keep.htm"), "kept");
}

TEST_F(InetFtpTest, UrlArgumentTakesThePlaceOfTheUrlProperty) {
  inet_.SetURL("ftp://127.0.0.1:1");
  EXPECT_TRUE(inet_.Execute(server_->Url(), "put " + Local("arg") + " arg.htm"));
  EXPECT_EQ(Served("/arg.htm"), "arg");
}

TEST_F(InetFtpTest, ExplicitTlsAgainstAPlainServerFailsBeforeThePassword) {
  inet_.SetURL("ftps://127.0.0.1:" + std::to_string(server_->port()));
  EXPECT_FALSE(inet_.Execute("", "put " + Local("clear") + " clear.htm"));
  EXPECT_NE(inet_.ResponseCode(), 0);
  EXPECT_EQ(Count(NewCommands(), "PASS "), 0) << "the password is never sent in clear";
  EXPECT_FALSE(FileExists(server_->root() + "/clear.htm"));
}

TEST_F(InetFtpTest, ServerThatNeverGreetsEndsAtTheRequestTimeout) {
  testing::EchoServer silent;  // waits for an HTTP request, so it never sends a banner
  TransferSettings quick;
  quick.connect_timeout_ms = 1000;
  quick.request_timeout_ms = 500;
  Inet inet(quick);
  inet.SetStateChanged([this](std::int16_t state) { states_.push_back(state); });
  inet.SetProtocol(icFTP);
  inet.SetURL("ftp://127.0.0.1:" + std::to_string(silent.port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(inet.Execute("", "put " + Local("late") + " late.htm"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(inet.ResponseCode(), CURLE_OPERATION_TIMEDOUT) << inet.ResponseInfo();
  EXPECT_EQ(states_, std::vector<std::int16_t>{icError});
}

TEST_F(InetFtpTest, LocalFolderIsNoFileToUpload) {
  EXPECT_FALSE(inet_.Execute("", "put " + local_.path() + " folder.htm"));
  EXPECT_EQ(inet_.ResponseCode(), CURLE_READ_ERROR);
  EXPECT_EQ(inet_.ResponseInfo().rfind("Datei nicht lesbar: " + local_.path(), 0), 0u);
  EXPECT_FALSE(FileExists(server_->root() + "/folder.htm")) << "no empty file replaces a page";
  EXPECT_EQ(states_, std::vector<std::int16_t>{icError});
}

struct PutFault {
  const char* name;
  std::string url;   // "{port}" stands for the test server's port
  const char* user;  // empty: the login typed into the URL
  const char* password;
  bool local_exists;
  const char* remote;
  std::int32_t code;
  const char* info;  // what ResponseInfo starts with; nullptr: any text
};

void PrintTo(const PutFault& c, std::ostream* os) { *os << c.name; }

class InetFtpFaultTest : public InetFtpTest, public ::testing::WithParamInterface<PutFault> {};

TEST_P(InetFtpFaultTest, FailsWithCodeAndTextButNeverThePassword) {
  const PutFault& f = GetParam();
  std::string url = f.url;
  if (const std::size_t at = url.find("{port}"); at != std::string::npos) {
    url.replace(at, 6, std::to_string(server_->port()));
  }
  inet_.SetURL(url);
  inet_.SetUserName(f.user);
  inet_.SetPassword(f.password);
  const std::string local = f.local_exists ? Local("fault") : local_.File("missing.htm");
  EXPECT_FALSE(inet_.Execute("", "put " + local + " " + f.remote));
  EXPECT_EQ(inet_.ResponseCode(), f.code) << inet_.ResponseInfo();
  EXPECT_NE(inet_.ResponseInfo(), "");
  if (f.info != nullptr) {
    EXPECT_EQ(inet_.ResponseInfo().rfind(f.info, 0), 0u) << inet_.ResponseInfo();
  }
  EXPECT_EQ(inet_.ResponseInfo().find("geheim"), std::string::npos) << inet_.ResponseInfo();
  EXPECT_EQ(states_, std::vector<std::int16_t>{icError});
  EXPECT_FALSE(FileExists(server_->root() + "/" + f.remote));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InetFtpFaultTest,
    ::testing::Values(PutFault{"WrongPassword", "ftp://127.0.0.1:{port}", "pell", "geheim-falsch",
                               true, "denied.htm", 530, "530 "},
                      PutFault{"WrongPasswordInUrl", "ftp://pell:geheim@127.0.0.1:{port}", "", "",
                               true, "denied-url.htm", 530, "530 "},
                      PutFault{"MissingFolder", "ftp://127.0.0.1:{port}", "pell", "Kennwort-7q",
                               true, "nowhere/page.htm", 550, "550 "},
                      PutFault{"MissingLocalFile", "ftp://127.0.0.1:{port}", "pell", "Kennwort-7q",
                               false, "unread.htm", CURLE_READ_ERROR, "Datei nicht lesbar: "},
                      PutFault{"RefusedPort", "ftp://127.0.0.1:1", "pell", "geheim", true,
                               "refused.htm", CURLE_COULDNT_CONNECT, nullptr},
                      PutFault{"UnresolvableHost", "ftp://pellvane-ftp.invalid", "pell", "geheim",
                               true, "unresolved.htm", CURLE_COULDNT_RESOLVE_HOST, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InetFtpReadOnlyTest, RefusedUploadGivesTheServersCode) {
  testing::ScopedEnv env;
  env.UnsetProxies();
  testing::FtpOptions options = Login();
  options.read_only = true;
  testing::FtpServer server(options);
  testing::TempDir local;
  WriteFile(local.File("tmp.htm"), "page");
  Inet inet;
  inet.SetURL(server.Url());
  inet.SetUserName(options.user);
  inet.SetPassword(options.password);
  EXPECT_FALSE(inet.Execute("", "put " + local.File("tmp.htm") + " index.htm"));
  EXPECT_EQ(inet.ResponseCode(), 550) << inet.ResponseInfo();
  EXPECT_EQ(inet.ResponseInfo().rfind("550 ", 0), 0u) << inet.ResponseInfo();
  EXPECT_FALSE(FileExists(server.root() + "/index.htm"));
}

class InetFtpsTest : public ::testing::Test {
 protected:
  InetFtpsTest() {
    env_.UnsetProxies();
    WriteFile(local_.File("tmp.htm"), BinaryBytes());
    inet_.SetURL(server_.Url());
    inet_.SetUserName(Login().user);
    inet_.SetPassword(Login().password);
  }
  testing::ScopedEnv env_;
  static testing::FtpOptions Tls() {
    testing::FtpOptions options = Login();
    options.tls = true;
    return options;
  }
  testing::FtpServer server_{Tls()};
  testing::TempDir local_;
  static TransferSettings Trusting(const testing::FtpServer& server) {
    TransferSettings t;
    t.ca_file = server.Certificate();
    return t;
  }
  Inet inet_{Trusting(server_)};
};

TEST_F(InetFtpsTest, UploadsOverExplicitTlsWithTheServersCertificateTrusted) {
  EXPECT_TRUE(inet_.Execute("", "put " + local_.File("tmp.htm") + " secure.htm"));
  EXPECT_EQ(inet_.ResponseCode(), 0) << inet_.ResponseInfo();
  EXPECT_TRUE(inet_.Execute("", "dir"));
  EXPECT_NE(inet_.GetChunk(4096).find("secure.htm"), std::string::npos);
  EXPECT_TRUE(inet_.Execute("", "close"));
  EXPECT_EQ(ReadFile(server_.root() + "/secure.htm"), BinaryBytes());
  const auto commands = server_.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().rfind("AUTH ", 0), 0u) << ::testing::PrintToString(commands);
  EXPECT_EQ(Count(commands, "PASS "), 1);
}

TEST_F(InetFtpsTest, UntrustedCertificateFailsBeforeThePassword) {
  Inet inet;
  inet.SetURL(server_.Url());
  inet.SetUserName(Login().user);
  inet.SetPassword(Login().password);
  EXPECT_FALSE(inet.Execute("", "put " + local_.File("tmp.htm") + " secure.htm"));
  EXPECT_NE(inet.ResponseCode(), 0);
  EXPECT_NE(inet.ResponseInfo(), "");
  EXPECT_EQ(Count(server_.Commands(), "PASS "), 0);
  EXPECT_FALSE(FileExists(server_.root() + "/secure.htm"));
}

}  // namespace
}  // namespace pellvane
