// The conversion of readings by named mode, against the cases the Python package's tests use
// as well, so that the two conversions agree.
#include "measure/reading_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure/channel_mode_catalog.h"

namespace {

struct ConversionCase {
  std::string line;
  std::string mode;
  std::int32_t raw = 0;
  double expected = 0;
};

// The file's cases: "mode,raw,expected" lines after the header; '#' starts a comment line.
std::vector<ConversionCase> ReadCases(const std::string &path) {
  std::ifstream in(path);
  std::vector<ConversionCase> cases;
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      EXPECT_EQ(line, "mode,raw,expected");
      header = false;
      continue;
    }
    ConversionCase c;
    c.line = line;
    std::istringstream fields(line);
    std::string raw, expected;
    std::getline(fields, c.mode, ',');
    std::getline(fields, raw, ',');
    std::getline(fields, expected);
    c.raw = static_cast<std::int32_t>(std::stoll(raw));
    c.expected = std::stod(expected);
    cases.push_back(c);
  }
  return cases;
}

TEST(ReadingConversion, SharedCasesInEveryMode) {
  const std::vector<ConversionCase> cases = ReadCases(QM207_CONVERSION_CASES);
  ASSERT_FALSE(cases.empty()) << QM207_CONVERSION_CASES;
  std::vector<std::string> modesSeen;
  for (const ConversionCase &c : cases) {
    SCOPED_TRACE(c.line);
    const ChannelModeKind *kind = FindChannelModeKind(c.mode);
    ASSERT_NE(kind, nullptr);
    modesSeen.push_back(c.mode);
    const double value = ConvertReading(c.raw, MakeChannelMode(*kind, 1, 4));
    EXPECT_NEAR(value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
  }
  // Every named mode has a case, so a mode added later is not left out of the agreement.
  for (const ChannelModeKind &kind : ChannelModeKinds())
    EXPECT_NE(std::find(modesSeen.begin(), modesSeen.end(), kind.name), modesSeen.end())
        << kind.name;
}

}  // namespace
