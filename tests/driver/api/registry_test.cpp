// The registry of open units: entries, Ethernet handle choice and closing everything.
#include <gtest/gtest.h>

#include <vector>

#include "api/unit_registry.h"
#include "in_memory_manager.h"

namespace qm207 {
namespace {

TEST(UnitRegistry, AnEntryNeedsADevice) {
  UnitRegistry registry;
  try {
    registry.Add(nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const FailureText &failure) {
    EXPECT_STREQ(failure.text, "Null argument exception");
  }
  EXPECT_EQ(registry.Size(), 0u);
}

TEST(UnitRegistry, EthernetHandlesAreTheLowestFreeFrom0x6000) {
  UnitRegistry registry;
  auto first = registry.ReserveEthernetHandle();
  auto second = registry.ReserveEthernetHandle();
  EXPECT_EQ(first.handle(), 0x6000);
  EXPECT_EQ(second.handle(), 0x6001);  // a pending open holds its choice
  {
    auto third = registry.ReserveEthernetHandle();
    EXPECT_EQ(third.handle(), 0x6002);
  }
  first = UnitRegistry::HandleReservation();  // the first open failed
  EXPECT_EQ(registry.ReserveEthernetHandle().handle(), 0x6000);
  auto moved = std::move(second);
  EXPECT_EQ(moved.handle(), 0x6001);
  EXPECT_EQ(registry.ReserveEthernetHandle().handle(), 0x6000);
  auto again = registry.ReserveEthernetHandle();
  auto after = registry.ReserveEthernetHandle();
  EXPECT_EQ(again.handle(), 0x6000);
  EXPECT_EQ(after.handle(), 0x6002);
}

TEST(UnitRegistry, AnOpenUnitHoldsItsHandle) {
  UnitRegistry registry;
  {
    auto reservation = registry.ReserveEthernetHandle();
    ASSERT_EQ(reservation.handle(), 0x6000);
    registry.Add(testing::MakeStartedUnit(reservation.handle()).device);
    // The reservation ends with the open; the entry now holds the handle.
  }
  EXPECT_EQ(registry.ReserveEthernetHandle().handle(), 0x6001);
  ASSERT_TRUE(registry.Find(0x6000));
  EXPECT_EQ(registry.Find(0x6000)->device->handle(), 0x6000);
  EXPECT_EQ(registry.Close(0x6000), VORN_OK);
  EXPECT_EQ(registry.ReserveEthernetHandle().handle(), 0x6000);
}

TEST(UnitRegistry, AnOpenEndingLateNeverFreesAnotherOpensHandle) {
  UnitRegistry registry;
  auto opening = registry.ReserveEthernetHandle();
  ASSERT_EQ(opening.handle(), 0x6000);
  registry.Add(testing::MakeStartedUnit(opening.handle()).device);
  // Closed by another thread before the opening call has let its reservation go.
  ASSERT_EQ(registry.Close(0x6000), VORN_OK);
  auto next = registry.ReserveEthernetHandle();
  opening = UnitRegistry::HandleReservation();  // the first open returns
  auto third = registry.ReserveEthernetHandle();
  EXPECT_NE(next.handle(), third.handle()) << "one handle chosen for two opens";
}

TEST(UnitRegistry, UnloadingClosesEveryUnit) {
  UnitRegistry registry;
  std::vector<testing::InMemoryOperationManager *> managers;
  for (std::int16_t handle : {1, 2, 0x6000}) {
    auto unit = testing::MakeStartedUnit(handle);
    managers.push_back(unit.manager);
    registry.Add(std::move(unit.device));
  }
  // A call still holding one entry keeps that device alive past the close.
  const auto held = registry.Find(2);
  registry.CloseAll();
  EXPECT_EQ(registry.Size(), 0u);
  EXPECT_TRUE(held->closed);
  EXPECT_EQ(managers[1]->GetState(), ManagerState::kStopped);
}

}  // namespace
}  // namespace qm207
