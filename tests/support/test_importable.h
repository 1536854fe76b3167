// A base for test importables: the operations every importable must answer,
// with fixed answers; the rest keep the base's. Free of the test framework, so
// that benchmarks can use it too.
#pragma once
#include <string>

#include "engine/classes/class_id.h"
#include "engine/model/importable.h"

namespace test_support {

template <class Base, class Self>
class TestImportableT : public Base {
 public:
  TestImportableT(ClassIdC class_id, const char* file_name, int duration)
      : class_id_(class_id), file_name_(file_name), duration_(duration) {}

  EditableC* create() override { return new Self(class_id_, "", duration_); }
  EditableC* create_from(EditableC*) override { return create(); }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC*) override { return 0; }
  int load(FileLoaderC*) override { return 0; }
  const char* get_file_name() override { return file_name_.c_str(); }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  ClassIdC get_class_id() override { return class_id_; }
  const char* get_class_name() override { return "Test File"; }
  const char* info_text() override { return "test"; }
  void prepare_frame(int, DeviceContextC*, TimeContextC*) override {}
  int get_duration(TimeContextC*) override { return duration_; }
  float get_start_time(TimeContextC*) override { return 2.5f; }
  float get_end_time(TimeContextC*) override { return 7.5f; }
  ClassIdC get_default_effect_class() override { return ClassIdC(0, 10); }

 protected:
  ~TestImportableT() override {}

 private:
  ClassIdC class_id_;
  std::string file_name_;
  int duration_;
};

}  // namespace test_support
