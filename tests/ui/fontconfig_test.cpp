// The font configuration read beside the application object's start, or later with the font
// list where the environment or the locale would change meanwhile: either way a start finds
// the same faces. Each case runs fern_fontfaces (fontfaces_tool.cpp) as a child process.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace {

struct Start {
  bool aside = false;
  QString faces;
};

// Runs the tool under LC_ALL=`locale`, with a launcher's start-up id or activation token when
// given; a run that does not end cleanly is a failure of the calling test.
Start StartTool(const char* locale, const char* startupId, const char* activationToken) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LC_ALL", locale);
  env.remove("DESKTOP_STARTUP_ID");
  env.remove("XDG_ACTIVATION_TOKEN");
  if (startupId != nullptr) env.insert("DESKTOP_STARTUP_ID", startupId);
  if (activationToken != nullptr) env.insert("XDG_ACTIVATION_TOKEN", activationToken);
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start(FONTFACES_PATH, {});
  Start start;
  if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0) {
    ADD_FAILURE() << "fern_fontfaces: " << tool.readAllStandardError().toStdString();
    return start;
  }
  const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
  const qsizetype eol = out.indexOf('\n');
  EXPECT_TRUE(out.startsWith("aside 0\n") || out.startsWith("aside 1\n")) << out.toStdString();
  start.aside = out.startsWith("aside 1");
  start.faces = out.mid(eol + 1);
  return start;
}

struct FaceCase {
  const char* name;
  const char* locale;
  const char* startupId;
  const char* activationToken;
  bool aside;
};

class FontConfigurationTest : public testing::TestWithParam<FaceCase> {};

TEST_P(FontConfigurationTest, SameFacesWhicheverWayItIsRead) {
  const FaceCase& c = GetParam();
  // A launcher's start-up id always leaves the configuration to the font list.
  const Start later = StartTool(c.locale, "fern-test_TIME0", nullptr);
  ASSERT_FALSE(later.aside);
  ASSERT_FALSE(later.faces.isEmpty());
  const Start start = StartTool(c.locale, c.startupId, c.activationToken);
  EXPECT_EQ(start.aside, c.aside);
  EXPECT_EQ(start.faces.toStdString(), later.faces.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FontConfigurationTest,
    testing::Values(FaceCase{"Utf8", "C.UTF-8", nullptr, nullptr, true},
                    FaceCase{"GermanUtf8", "de_DE.UTF-8", nullptr, nullptr, true},
                    FaceCase{"PlainC", "C", nullptr, nullptr, false},
                    FaceCase{"UnknownUtf8Locale", "xx_YY.UTF-8", nullptr, nullptr, false},
                    FaceCase{"StartupId", "C.UTF-8", "fern-test_TIME0", nullptr, false},
                    FaceCase{"ActivationToken", "C.UTF-8", nullptr, "fern-test-token", false}),
    [](const testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

}  // namespace
