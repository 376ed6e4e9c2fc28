// Saved report files: the round trip, and what damaged or foreign files get.
#include "platform/report/reportfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>

#include "platform/core/exceptions.h"
#include "tests/report/test_util.h"

namespace report {
namespace {

// Writes report documents to files or bytes, reads them back and checks that they return unchanged
// or are refused with the right message. LoadError and SaveError turn a thrown core::Exception
// into its text, so a test can compare messages directly. Path cases go through LoadReportFile,
// while damaged content goes straight to DecodeReport. To get past the header's size and checksum,
// WithPayload seals an altered payload anew, which leaves the payload's own checks to refuse it.
void ExpectSameDocument(const ReportDocument& a, const ReportDocument& b) {
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (std::size_t p = 0; p < a.pages.size(); ++p) {
    EXPECT_EQ(a.pages[p].size, b.pages[p].size);
    // ASSERT, since the loop below indexes both lists by the length of the first.
    ASSERT_EQ(a.pages[p].items.size(), b.pages[p].items.size());
    for (std::size_t i = 0; i < a.pages[p].items.size(); ++i) {
      const DrawItem& x = a.pages[p].items[i];
      const DrawItem& y = b.pages[p].items[i];
      EXPECT_EQ(x.kind, y.kind);
      EXPECT_EQ(x.rect, y.rect);
      EXPECT_EQ(x.color, y.color);
      EXPECT_EQ(x.text, y.text);
      // Fonts are compared for text items only, and by the four properties that the checks name.
      if (x.kind == DrawItem::Kind::Text) {
        EXPECT_EQ(x.font.family(), y.font.family());
        EXPECT_EQ(x.font.pointSizeF(), y.font.pointSizeF());
        EXPECT_EQ(x.font.weight(), y.font.weight());
        EXPECT_EQ(x.font.italic(), y.font.italic());
      }
    }
  }
}

// The message a load throws, or "" when it gives a document instead.
std::string LoadError(const std::function<ReportDocument()>& load) {
  try {
    load();
  } catch (const core::Exception& e) {
    return e.what();
  }
  return {};
}

// The counterpart for saving: the message thrown, or "" when the file was written.
std::string SaveError(const ReportDocument& document, const QString& path) {
  try {
    SaveReportFile(document, path);
  } catch (const core::Exception& e) {
    return e.what();
  }
  return {};
}

TEST(ReportFile, SaveThenLoadGivesTheSamePages) {
  ReportDocument doc = test::MakeDocument(3);
  QFont bold = ReportFont(QStringLiteral("Arial"), 12);
  bold.setBold(true);
  bold.setItalic(true);
  // Covers what a plain item would not: fractional positions, an alpha below 255, a styled font,
  // and characters that take two, three and four bytes in UTF-8.
  doc.pages[1].items.push_back(
      {DrawItem::Kind::Text, QRectF(0.5, 1.25, 100, 40), QColor(10, 20, 30, 200), bold,
       QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 12,50 \xF0\x9F\x8F\xA0")});
  // At 254 units to the inch, 2794 by 2159 is 11 by 8.5 inches. Its item list is empty, so a count
  // of zero is stored and read as well.
  doc.pages.push_back(ReportPage{QSizeF(2794, 2159), {}});  // an empty landscape page
  QTemporaryDir dir;
  const QString path = dir.filePath("report.fcr");
  ASSERT_NO_THROW(SaveReportFile(doc, path));
  ReportDocument loaded;
  ASSERT_NO_THROW(loaded = LoadReportFile(path));
  ExpectSameDocument(doc, loaded);

  // Saving again over it replaces it whole.
  ASSERT_NO_THROW(SaveReportFile(test::MakeDocument(1), path));
  EXPECT_EQ(LoadReportFile(path).pages.size(), 1u);
}

TEST(ReportFile, SaveToAPlaceThatCannotBeWrittenSaysWhy) {
  QTemporaryDir dir;
  EXPECT_NE(SaveError(test::MakeDocument(1), dir.filePath("no/such/dir/r.fcr")), "");
}

TEST(ReportFile, MissingFileSaysWhy) {
  EXPECT_NE(LoadError([] { return LoadReportFile("/nonexistent/report.fcr"); }), "");
}

// Loads in a thread, so that a load that blocks fails the test instead of hanging it: after
// the cap, a writer opens the pipe and closes it, which ends the read.
std::string LoadWithCap(const QString& path) {
  // The path is captured by value for the other thread. launch::async makes sure the load really
  // runs there and is not put off until get().
  auto future = std::async(std::launch::async,
                           [path] { return LoadError([&path] { return LoadReportFile(path); }); });
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "loading blocked";
    // O_NONBLOCK makes this open fail at once when nobody is reading the pipe, so the rescue
    // cannot itself block.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  // Waits for the thread to finish, so the caller's temporary folder is still there for as long as
  // the load runs.
  return future.get();
}

struct NotAFileCase {
  const char* name;
  // Gets the test's own temporary folder and returns an empty path when the set-up failed, which
  // the test reports before it tries to load.
  std::function<QString(const QTemporaryDir&)> make;  // the path to load
  const char* error;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class LoadingWhatIsNoFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(LoadingWhatIsNoFile, IsRefusedWithItsOwnReason) {
  QTemporaryDir dir;
  const QString path = GetParam().make(dir);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(LoadWithCap(path), GetParam().error);
}

// The link case has the report's extension on the link and none on the pipe, so the kind must be
// found by following the link. A missing file and a missing folder give the same message.
INSTANTIATE_TEST_SUITE_P(
    Paths, LoadingWhatIsNoFile,
    ::testing::Values(
        NotAFileCase{"NamedPipe",
                     [](const QTemporaryDir& d) {
                       const QString p = d.filePath("pipe.fcr");
                       return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0 ? p : QString();
                     },
                     "It is a named pipe, not a file."},
        NotAFileCase{"LinkToANamedPipe",
                     [](const QTemporaryDir& d) {
                       const QString p = d.filePath("pipe");
                       if (::mkfifo(QFile::encodeName(p).constData(), 0600) != 0) return QString();
                       const QString link = d.filePath("report.fcr");
                       return QFile::link(p, link) ? link : QString();
                     },
                     "It is a named pipe, not a file."},
        NotAFileCase{"Folder",
                     [](const QTemporaryDir& d) {
                       const QString p = d.filePath("reports.fcr");
                       return QDir().mkdir(p) ? p : QString();
                     },
                     "It is a folder, not a file."},
        NotAFileCase{"Device", [](const QTemporaryDir&) { return QStringLiteral("/dev/null"); },
                     "It is a device, not a file."},
        NotAFileCase{"Missing", [](const QTemporaryDir& d) { return d.filePath("gone.fcr"); },
                     "The file does not exist."},
        NotAFileCase{"MissingFolder",
                     [](const QTemporaryDir& d) { return d.filePath("gone/report.fcr"); },
                     "The file does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

// Root reads any file, so as root the test runs itself again as nobody.
TEST(ReportFile, AFileThatCannotBeReadSaysSo) {
  // The child is no longer root, so it takes the path below and does not start a further child.
  // The filter keeps it to this one test.
  if (::geteuid() == 0) {
    QProcess child;
    child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                            QCoreApplication::applicationFilePath(),
                            "--gtest_filter=ReportFile.AFileThatCannotBeReadSaysSo"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // The streamed output is read only when this check fails; on success it is still there for the
    // next check.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
    // A filter that matches no test also exits with 0, so the exit code alone would not prove that
    // the test ran.
    EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("report.fcr");
  ASSERT_NO_THROW(SaveReportFile(test::MakeDocument(1), path));
  // Leaves the owner write permission alone, so opening the file for reading is refused.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
  EXPECT_EQ(LoadError([&path] { return LoadReportFile(path); }),
            "You have no permission to read the file.");
}

// The common reflected CRC-32, worked out bit by bit from the low end. It has to agree with the
// checksum DecodeReport expects. With no data the loop is skipped and the result is 0, as the two
// inversions cancel out.
std::uint32_t Crc32(const QByteArray& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : data) {
    // Without the cast a byte from 0x80 up could be sign-extended and would disturb the upper 24
    // bits of crc.
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// Writes v in place with the low byte first: 0x7fffffff becomes ff ff ff 7f. The bytes from at to
// at + 3 must already exist.
void PutU32(QByteArray& bytes, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A file whose payload is replaced and whose header is made consistent again, so that only
// the payload's own checks can catch it.
QByteArray WithPayload(QByteArray payload) {
  // An empty report supplies a valid header of 20 bytes. Its first 12 are kept, then the payload's
  // size goes in at 12 and its checksum at 16.
  QByteArray bytes = EncodeReport({});
  bytes.truncate(20);
  PutU32(bytes, 12, static_cast<std::uint32_t>(payload.size()));
  PutU32(bytes, 16, Crc32(payload));
  return bytes + payload;
}

struct BadFile {
  const char* name;
  // A function, so the bytes are built when the test runs and not during static initialisation.
  std::function<QByteArray()> bytes;
  const char* error;
};

class DamagedReportFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(DamagedReportFile, IsRefusedWithAMessage) {
  const QByteArray bytes = GetParam().bytes();
  EXPECT_EQ(LoadError([&bytes] { return DecodeReport(bytes); }), GetParam().error);
}

// This one is for bytes not recognised as a report at all, which includes a header cut short;
// kDamaged is for a recognised header with content that does not hold up.
const char* const kNotReport = "The file is not a saved report.";
const char* const kDamaged = "The report file is damaged.";

QByteArray Good() { return EncodeReport(test::MakeDocument(2)); }

// Truncated and Extended leave a payload that no longer fits its header. The cases built with
// WithPayload have a matching size and checksum, so there the counts, kinds, numbers and the exact
// end of the payload must be checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReportFile,
    ::testing::Values(
        BadFile{"Empty", [] { return QByteArray(); }, kNotReport},
        BadFile{"Foreign", [] { return QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000", 30); },
                kNotReport},
        BadFile{"HeaderOnly", [] { return Good().left(12); }, kNotReport},
        BadFile{"Truncated", [] { return Good().chopped(5); }, kDamaged},
        BadFile{"Extended", [] { return Good() + "x"; }, kDamaged},
        BadFile{"FlippedByte",
                [] {
                  QByteArray b = Good();
                  // The middle of the file lies behind the header, and an XOR with a non-zero
                  // value always changes the byte. The length stays right, so the checksum has to
                  // catch it.
                  b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x20);
                  return b;
                },
                kDamaged},
        BadFile{"NewerVersion",
                [] {
                  QByteArray b = Good();
                  // Byte 8 belongs to the version. The payload is untouched, so the refusal rests
                  // on the version alone.
                  b[8] = 2;
                  return b;
                },
                "The report file was saved by a newer version of the program."},
        BadFile{"HugePageCount", [] { return WithPayload(QByteArray("\xff\xff\xff\xff", 4)); },
                kDamaged},
        BadFile{"HugeItemCount",
                [] {
                  QByteArray p = Good().mid(20);
                  // The payload starts with a 4-byte page count, then the first page's width and
                  // height at 8 bytes each. Offset 4 + 16 = 20 is therefore that page's item
                  // count, set here far beyond what the remaining bytes can hold.
                  PutU32(p, 4 + 16, 0x7fffffff);
                  return WithPayload(p);
                },
                kDamaged},
        BadFile{"UnknownItemKind",
                [] {
                  QByteArray p = Good().mid(20);
                  // The first item begins right after the 4-byte item count, at offset 24, with
                  // its kind.
                  p[4 + 20] = 9;
                  return WithPayload(p);
                },
                kDamaged},
        BadFile{"NotANumber",
                [] {
                  QByteArray p = Good().mid(20);
                  // Eight bytes of 0xff make a double NaN in either byte order.
                  for (int i = 0; i < 8; ++i) p[4 + i] = static_cast<char>(0xff);  // page width NaN
                  return WithPayload(p);
                },
                kDamaged},
        BadFile{"TrailingBytes", [] { return WithPayload(Good().mid(20) + "abc"); }, kDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportFile, ForeignFileOnDiskIsNotTakenForAReport) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // These 24 bytes are longer than the 20-byte header, so it takes more than a length check to
  // refuse them.
  f.write("Rent 850.00\nWater 42.15\n");
  f.close();
  EXPECT_EQ(LoadError([&path] { return LoadReportFile(path); }), kNotReport);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Damage that the checksum does not catch (it is made to match again) must still be refused
// or read into sane pages, never read past the end or trusted blindly.
TEST(ReportFile, MutatedPayloadsAreRefusedOrReadSafely) {
  const QByteArray payload = EncodeReport(test::MakeDocument(3)).mid(20);
  // A fixed seed gives the same mutations in each run, so a failure can be repeated. The generator
  // relies on unsigned arithmetic wrapping at 32 bits.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    QByteArray p = payload;
    // Every third round shortens the payload, to a length from 0 to one byte less than the whole.
    // The others overwrite one to four bytes: round 3 gives 1 + 3 % 4 = 4.
    if (round % 3 == 2) {
      p.truncate(static_cast<qsizetype>(next() % static_cast<std::uint32_t>(p.size())));
    } else {
      for (int k = 0; k < 1 + round % 4; ++k) {
        const auto at = static_cast<qsizetype>(next() % static_cast<std::uint32_t>(p.size()));
        p[at] = static_cast<char>(next() & 0xff);
      }
    }
    ReportDocument document;
    try {
      document = DecodeReport(WithPayload(p));
    } catch (const core::Exception& e) {
      ++refused;
      EXPECT_STREQ(e.what(), kDamaged);
      continue;
    }
    for (const ReportPage& page : document.pages) {
      // These comparisons are false for NaN, so they refuse it along with sizes that are too
      // small.
      EXPECT_TRUE(page.size.width() >= 1 && page.size.height() >= 1);
      for (const DrawItem& item : page.items) {
        EXPECT_TRUE(std::isfinite(item.rect.x()) && std::isfinite(item.rect.y()) &&
                    item.rect.width() >= 0 && item.rect.height() >= 0);
        if (item.kind == DrawItem::Kind::Text) {
          EXPECT_GE(item.font.pointSizeF(), 0.5);
        }
      }
    }
  }
  // 200 of the 600 rounds are truncations, so even if all of those are refused, over 100 of the
  // overwritten payloads must be refused too.
  EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace report
