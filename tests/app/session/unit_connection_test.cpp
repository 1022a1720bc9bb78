// The application's side of the unit connection: the address it accepts, the calls it makes
// and what it keeps, against a simulated unit.
#include "session/unit_connection.h"

#include <gtest/gtest.h>

#include "UsbQm207.h"
#include "main_window_fixture.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"

TEST(UnitAddress, OnlyADottedAddressAndAPortThatFitTheBuffer) {
  struct Case {
    const char *address;
    bool good;
  };
  const Case cases[] = {
      {"192.168.1.207:5000", true},
      {"127.0.0.2:1", true},
      {"127.100.100.100:655", true},    // 19 characters, the most the buffer takes
      {"127.100.100.100:6553", false},  // 20 characters
      {"127.0.0.2", false},
      {"127.0.0.2:", false},
      {"127.0.0.2:0", false},
      {"127.0.0.2:65536", false},
      {"127.0.0:5000", false},
      {"127.0.0.256:5000", false},
      {"unit.local:5000", false},
      {"127.0.0.2:50a0", false},
      {"127.0.0.2:5000:1", false},
  };
  for (const Case &c : cases) EXPECT_EQ(CheckUnitAddress(c.address).isEmpty(), c.good) << c.address;
  EXPECT_TRUE(CheckUnitAddress(DefaultUnitAddress()).isEmpty());
}

class UnitConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = std::make_unique<LoopbackUnit>("127.0.0.63");
    connection_.setAddress(unit_->AddressAndPort());
  }
  void TearDown() override {
    if (connection_.isOpen()) connection_.close();
  }
  std::unique_ptr<LoopbackUnit> unit_;
  UnitConnection connection_;
};

TEST_F(UnitConnectionTest, InformationWithoutAnOpenUnitIsTheVersionOnly) {
  // Handle 0 names no unit: code 0 (the library's version) needs none; the library empties the
  // buffer for the others, and the last status is that of code 6.
  connection_.readInfo();
  EXPECT_EQ(connection_.lastStatus(), VORN_INFO_UNAVAILABLE);
  EXPECT_FALSE(connection_.info()[0].isEmpty());
  for (int code = 1; code <= 6; ++code) EXPECT_TRUE(connection_.info()[code].isEmpty()) << code;
}

TEST_F(UnitConnectionTest, OpenSetsMainsThenInformationThenCloseGivesTheUnitBack) {
  ASSERT_TRUE(connection_.testConnection());
  EXPECT_TRUE(connection_.isOpen());
  EXPECT_EQ(connection_.lastStatus(), VORN_OK);  // of the mains command
  EXPECT_TRUE(unit_->sim().wait_until([](const auto &seen) { return !seen.mains.empty(); },
                                      std::chrono::seconds(2)));
  EXPECT_EQ(unit_->Seen().mains, std::vector<std::uint8_t>{0});
  connection_.readInfo();
  EXPECT_EQ(connection_.info()[4], "SIM0000001");
  EXPECT_FALSE(connection_.info()[1].isEmpty());

  const int16_t handle = connection_.handle();
  connection_.close();
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_EQ(connection_.handle(), handle);  // kept after the close
  EXPECT_TRUE(unit_->WaitForUnlocks(1));
  // A second close names no open unit and changes nothing.
  connection_.close();
  EXPECT_EQ(unit_->Seen().unlocks, 1u);
}

TEST_F(UnitConnectionTest, TheUnitsOwnTextsAreReadAsWindows1250) {
  // Serial and calibration date are bytes of the unit's memory, written in Windows-1250.
  qm207::sim::EepromContents eeprom;
  eeprom.serial =
      "\xA3\xF3"
      "d\x9F-07";                         // "Łódź-07"
  eeprom.calibration_date = "01Wrz\xB9";  // "01Wrzą"
  unit_->sim().set_eeprom(eeprom);
  ASSERT_TRUE(connection_.testConnection());
  connection_.readInfo();
  EXPECT_EQ(connection_.info()[4], QString::fromUtf8("Łódź-07"));
  EXPECT_EQ(connection_.info()[5], QString::fromUtf8("01Wrzą"));
}

TEST_F(UnitConnectionTest, RefusedLockIsErrorCode3) {
  auto faults = unit_->sim().faults();
  faults.refuse_lock = true;
  unit_->sim().set_faults(faults);
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  EXPECT_FALSE(connection_.testConnection());
  EXPECT_EQ(script.messages, QStringList{"Error code: 3"});
  EXPECT_EQ(connection_.lastStatus(), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(connection_.handle(), 0);
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_TRUE(unit_->Seen().mains.empty());
}

TEST_F(UnitConnectionTest, AModeOtherThanUsbOrEthernetIsRefused) {
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  EXPECT_FALSE(connection_.open(3));
  EXPECT_EQ(script.messages, QStringList{"Invalid input.\n"});
  EXPECT_EQ(unit_->Seen().lock_requests, 0u);
}
