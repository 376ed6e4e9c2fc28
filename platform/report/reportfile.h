// Saved reports: the produced pages written to a file of our own, so that a report can be
// shown again later exactly as it was produced.
//
// Format (all integers little-endian, reals IEEE 754 binary64):
//   header   8 bytes magic "FCREPORT", u16 version (1), u16 reserved (0),
//            u32 payload length, u32 CRC-32 (ISO-HDLC, as zip) of the payload
//   payload  u32 page count, then per page: f64 width, f64 height (tenths of a millimetre),
//            u32 item count, then per item:
//              u8 kind (1 filled rectangle, 2 text run), f64 x, y, width, height,
//              u32 colour as 0xAARRGGBB, and for a text run: str font family,
//              f64 point size, u16 weight (1..1000), u8 style bits (1 italic, 2 underline,
//              4 strike-out), str text
//   str      u32 byte length, then that many bytes of UTF-8
// Nothing may follow the payload. Loading checks every length against what is left of the
// file and every number against its range before anything is built, so a damaged or
// foreign file is refused with a message and never trusted.
//
// Failures throw core::Exception whose message is a sentence for the user.
#pragma once

#include <QString>

#include "platform/report/document.h"

namespace report {

// Writes the document to `path` atomically (the old file stays whole until the new one is
// complete); throws core::Exception with the reason it failed.
void SaveReportFile(const ReportDocument& document, const QString& path);

// Throws core::Exception with the reason the file is not a report that can be shown.
ReportDocument LoadReportFile(const QString& path);

// The same, on bytes in memory.
QByteArray EncodeReport(const ReportDocument& document);
ReportDocument DecodeReport(const QByteArray& bytes);

}  // namespace report
