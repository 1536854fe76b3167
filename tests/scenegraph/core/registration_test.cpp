#include <gtest/gtest.h>

#include "scenegraph/core/factory_map.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

// Registration is explicit: nothing is in the factory map until it runs.
class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { RegisterTestClasses(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

TEST(CoreRegistrationTest, CoreClassesEnrollAsAbstract) {
  for (TypeIndex index : {TypeIndex::Object, TypeIndex::Controller, TypeIndex::VindController}) {
    const TypeRecord* record = TypeRecordAt(index);
    SCOPED_TRACE(record->name);
    const FactoryEntry* entry = FindFactory(record->name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->stream_factory, &ReadNothing);
    EXPECT_EQ(entry->default_creator, nullptr);
    EXPECT_EQ(entry->construct, nullptr);
  }
  // Running the registration again leaves the same map.
  const size_t size = FactoryMap().size();
  RegisterTestClasses();
  EXPECT_EQ(FactoryMap().size(), size);
}

}  // namespace
