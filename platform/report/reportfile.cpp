// Saved report files: writing and reading the format described in reportfile.h, every
// length and number checked before it is trusted.
#include "platform/report/reportfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/exceptions.h"

namespace report {
namespace {

// Turns a report document into one checksummed block of bytes and back, and moves that block to
// and from disk. Saving builds the payload first and then puts a header with its length and
// checksum in front. Loading goes the other way: the path must lead to a regular file, then magic,
// version, length and checksum must match, and only then are pages parsed. Parsing runs through a
// reader whose failure flag sticks, so the loops test the flag as they go and one check at the end
// refuses the whole file.
constexpr char kMagic[8] = {'F', 'C', 'R', 'E', 'P', 'O', 'R', 'T'};
constexpr quint16 kVersion = 1;
// Magic 8, version 2, reserved 2, length 4 and checksum 4 make 20 bytes.
constexpr int kHeaderSize = 20;
constexpr qint64 kMaxFileSize = qint64(1) << 30;
constexpr quint32 kMaxPages = 1'000'000;
constexpr qreal kMaxLength = 1'000'000.0;  // 100 m, far beyond any paper
constexpr quint32 kMaxText = 1u << 20;
// Two 8-byte reals and a 4-byte item count. It must follow the format, since the page count is
// checked against it.
constexpr quint32 kMinPageBytes = 20;  // a page without items
// Kind 1, four reals 32 and colour 4 make 37. A text run is always longer, so this is the lower
// bound for any item.
constexpr quint32 kMinItemBytes = 37;  // a filled rectangle

// Table-driven CRC, one byte per step. The table holds the result of eight shift steps for each
// byte value and is built once, on the first call.
std::uint32_t Crc32(const char* data, qsizetype size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  // The byte is widened as unsigned; a negative char would otherwise be sign-extended before the
  // table lookup.
  for (qsizetype i = 0; i < size; ++i)
    crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

class Writer {
 public:
  void U8(quint8 v) { out_.append(static_cast<char>(v)); }
  void U16(quint16 v) { Bytes(v, 2); }
  void U32(quint32 v) { Bytes(v, 4); }
  void F64(double v) { Bytes(std::bit_cast<std::uint64_t>(v), 8); }
  void Str(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    U32(static_cast<quint32>(utf8.size()));
    out_.append(utf8);
  }
  QByteArray& Data() { return out_; }

 private:
  // Shifts pick out the lowest byte first, so the file is the same on any host: 0x0102 with n = 2
  // is written as 02 01.
  void Bytes(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
  }
  QByteArray out_;
};

// Reads with bounds checks; the first failure sticks and every later read gives zero.
class Reader {
 public:
  Reader(const char* data, qsizetype size) : p_(data), end_(data + size) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return p_ == end_; }
  qsizetype Left() const { return end_ - p_; }
  void Fail() { ok_ = false; }

  quint8 U8() { return static_cast<quint8>(Bytes(1)); }
  quint16 U16() { return static_cast<quint16>(Bytes(2)); }
  quint32 U32() { return static_cast<quint32>(Bytes(4)); }
  double F64() { return std::bit_cast<double>(Bytes(8)); }
  // A real that must be finite and within [lo, hi].
  double Real(double lo, double hi) {
    // NaN compares false with both limits, so the range test alone would let it through.
    const double v = F64();
    if (!std::isfinite(v) || v < lo || v > hi) Fail();
    return ok_ ? v : 0.0;
  }
  QString Str(quint32 maxBytes) {
    const quint32 n = U32();
    // The length is tested before the pointer moves or any text is allocated. With 10 bytes left,
    // a stated length of 11 fails here.
    if (!ok_ || n > maxBytes || n > static_cast<quint64>(Left())) {
      Fail();
      return {};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() means something only after it.
    QString s = utf8(QByteArrayView(p_, static_cast<qsizetype>(n)));
    p_ += n;
    if (utf8.hasError()) Fail();
    return s;
  }

 private:
  std::uint64_t Bytes(int n) {
    // Either all n bytes are there or none is consumed; the pointer never passes the end.
    if (!ok_ || Left() < n) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(p_[i])) << (8 * i);
    p_ += n;
    return v;
  }
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

[[noreturn]] void Raise(const QString& why) { throw core::Exception(why.toStdString()); }

QString Damaged() { return QStringLiteral("The report file is damaged."); }
QString NotAReport() { return QStringLiteral("The file is not a saved report."); }

}  // namespace

QByteArray EncodeReport(const ReportDocument& document) {
  Writer body;
  body.U32(static_cast<quint32>(document.pages.size()));
  for (const ReportPage& page : document.pages) {
    body.F64(page.size.width());
    body.F64(page.size.height());
    body.U32(static_cast<quint32>(page.items.size()));
    for (const DrawItem& item : page.items) {
      body.U8(static_cast<quint8>(item.kind));
      body.F64(item.rect.x());
      body.F64(item.rect.y());
      body.F64(item.rect.width());
      body.F64(item.rect.height());
      body.U32(item.color.rgba());
      // A filled rectangle ends after its colour; the reader relies on the kind byte to know that
      // no font or text follows.
      if (item.kind != DrawItem::Kind::Text) continue;
      body.Str(item.font.family());
      body.F64(item.font.pointSizeF());
      body.U16(static_cast<quint16>(item.font.weight()));
      // Italic and strike-out together, for example, give 1 | 4 = 5.
      body.U8(static_cast<quint8>((item.font.italic() ? 1 : 0) | (item.font.underline() ? 2 : 0) |
                                  (item.font.strikeOut() ? 4 : 0)));
      body.Str(item.text);
    }
  }
  // The header comes second because it needs the finished payload's length and checksum.
  Writer file;
  file.Data().append(kMagic, sizeof kMagic);
  file.U16(kVersion);
  file.U16(0);
  file.U32(static_cast<quint32>(body.Data().size()));
  file.U32(Crc32(body.Data().constData(), body.Data().size()));
  file.Data().append(body.Data());
  return file.Data();
}

ReportDocument DecodeReport(const QByteArray& bytes) {
  // The size test comes first, so that neither the comparison nor the header reader can run past a
  // short buffer.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
    Raise(NotAReport());
  Reader header(bytes.constData() + sizeof kMagic, kHeaderSize - qsizetype(sizeof kMagic));
  const quint16 version = header.U16();
  // Skips the reserved field; its value is not checked.
  header.U16();
  const quint32 length = header.U32();
  const quint32 crc = header.U32();
  if (version != kVersion)
    Raise(version > kVersion
              ? QStringLiteral("The report file was saved by a newer version of the program.")
              : Damaged());
  const char* payload = bytes.constData() + kHeaderSize;
  // The length must match exactly, which also refuses trailing bytes. It is tested before the
  // checksum, which would otherwise read as far as the file claims.
  if (length != static_cast<quint64>(bytes.size() - kHeaderSize) || Crc32(payload, length) != crc)
    Raise(Damaged());

  Reader in(payload, length);
  const quint32 pageCount = in.U32();
  // A count of more pages or items than the bytes left can hold is a lie.
  if (pageCount > kMaxPages || pageCount > static_cast<quint64>(in.Left()) / kMinPageBytes)
    in.Fail();
  std::vector<ReportPage> pages;
  for (quint32 p = 0; in.Ok() && p < pageCount; ++p) {
    ReportPage page;
    const double w = in.Real(1.0, kMaxLength);
    const double h = in.Real(1.0, kMaxLength);
    page.size = QSizeF(w, h);
    const quint32 itemCount = in.U32();
    // Bounds the reserve below by the real file size: 100 bytes left allow at most 2 items.
    if (itemCount > static_cast<quint64>(in.Left()) / kMinItemBytes) in.Fail();
    if (in.Ok()) page.items.reserve(itemCount);
    for (quint32 i = 0; in.Ok() && i < itemCount; ++i) {
      DrawItem item;
      const quint8 kind = in.U8();
      if (kind != quint8(DrawItem::Kind::FillRect) && kind != quint8(DrawItem::Kind::Text)) {
        in.Fail();
        break;
      }
      item.kind = static_cast<DrawItem::Kind>(kind);
      const double x = in.Real(-kMaxLength, kMaxLength);
      const double y = in.Real(-kMaxLength, kMaxLength);
      const double rw = in.Real(0.0, kMaxLength);
      const double rh = in.Real(0.0, kMaxLength);
      item.rect = QRectF(x, y, rw, rh);
      item.color = QColor::fromRgba(in.U32());
      if (item.kind == DrawItem::Kind::Text) {
        const QString family = in.Str(1024);
        const double points = in.Real(0.5, 1000.0);
        const quint16 weight = in.U16();
        const quint8 style = in.U8();
        // Any bit above the three known ones is refused: a style of 9 (8 + 1) fails.
        if (weight < 1 || weight > 1000 || (style & ~7u) != 0) in.Fail();
        item.text = in.Str(kMaxText);
        // Leaves before a font is built from values that failed their checks.
        if (!in.Ok()) break;
        item.font = QFont(family);
        item.font.setPointSizeF(points);
        item.font.setWeight(static_cast<QFont::Weight>(weight));
        item.font.setItalic(style & 1);
        item.font.setUnderline(style & 2);
        item.font.setStrikeOut(style & 4);
        // The format has no field for hinting, so it is set again on each loaded run.
        item.font.setHintingPreference(QFont::PreferNoHinting);
      }
      if (in.Ok()) page.items.push_back(std::move(item));
    }
    if (in.Ok()) pages.push_back(std::move(page));
  }
  // Every parsing failure above ends up here, as do bytes left over after the last page.
  if (!in.Ok() || !in.AtEnd()) Raise(Damaged());
  ReportDocument document;
  document.pages = std::move(pages);
  return document;
}

void SaveReportFile(const ReportDocument& document, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Raise(file.errorString());
  const QByteArray bytes = EncodeReport(document);
  if (file.write(bytes) != bytes.size()) {
    // The text is taken before cancelWriting(), which sets an error of its own.
    const QString error = file.errorString();
    file.cancelWriting();
    Raise(error);
  }
  // Only commit() puts the new file in place of the old one.
  if (!file.commit()) Raise(file.errorString());
}

namespace {

// Why a path that is no regular file cannot be a saved report, or empty text.
QString NotAFile(mode_t mode) {
  // Empty text means the path is acceptable; callers use it as the test.
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return QStringLiteral("It is a folder, not a file.");
  if (S_ISFIFO(mode)) return QStringLiteral("It is a named pipe, not a file.");
  if (S_ISSOCK(mode)) return QStringLiteral("It is a socket, not a file.");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("It is a device, not a file.");
  return QStringLiteral("It is not a file.");
}

QString OpenError(int error) {
  switch (error) {
    case ENOENT:
    // Some part of the path before the last is not a folder, so the file cannot exist there
    // either.
    case ENOTDIR:
      return QStringLiteral("The file does not exist.");
    case EACCES:
    case EPERM:
      return QStringLiteral("You have no permission to read the file.");
    default:
      return QStringLiteral("The file cannot be read: %1.").arg(qt_error_string(error));
  }
}

}  // namespace

ReportDocument LoadReportFile(const QString& path) {
  // Only a regular file is opened: opening a named pipe would wait for a writer, and a
  // device or a folder is never a report. The check is made again on what was opened (with
  // O_NONBLOCK, so even a pipe put there meanwhile cannot block).
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(name.constData(), &st) != 0) Raise(OpenError(errno));
  if (QString why = NotAFile(st.st_mode); !why.isEmpty()) Raise(why);
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Raise(OpenError(errno));
  QFile file;
  if (::fstat(fd, &st) != 0 || !NotAFile(st.st_mode).isEmpty() ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    // Empty when the type is not to blame but fstat or QFile failed; the general read error is
    // then reported.
    const QString why = NotAFile(st.st_mode);
    ::close(fd);
    Raise(why.isEmpty() ? OpenError(EIO) : why);
  }
  // Tested before readAll(), so an oversized file is never brought into memory.
  if (file.size() > kMaxFileSize) Raise(NotAReport());
  const QByteArray bytes = file.readAll();
  // A failed read can return only part of the file. Without this test it would be reported as
  // damaged or foreign instead of with the real reason.
  if (file.error() != QFileDevice::NoError) Raise(file.errorString());
  return DecodeReport(bytes);
}

}  // namespace report
