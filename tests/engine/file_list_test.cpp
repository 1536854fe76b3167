/*
 * Checks a file list through its public calls: lookup by name and by importable, removal, the two
 * kinds of copy, and editing with and without an undo receiver. Each list test fills a fresh list
 * and compares the handle pointers that the add calls returned, so identity is tested and not just
 * equal contents. Ownership is followed by reading live_importables before and after a step, while
 * RecordingUndo keeps the changes in the order they were reported. The last test stands apart and
 * pins virtual method positions for the list, its handles, importables, scenes and layers.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/importable.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "tests/engine/composition_support.h"
#include "tests/engine/document_support.h"
#include "tests/support/vtable_slot.h"

namespace {

using namespace test_support;
using namespace document_support;

// Gives an importable with nothing set but its name. Once passed to add_file it is released
// together with the list, unless it was removed first; one that never enters a list must be
// released by the test.
ModelImportable* file_named(const char* name) {
  ModelImportable* importable = new ModelImportable;
  importable->name = name;
  return importable;
}

// Both the stored path and the searched one are cut after the last slash, backslash or colon, and
// what remains must match whole, extension included.
TEST(FileListC, FindByNameComparesTheFilePartWithoutCase) {
  Released<FileListC> files(new FileListC);
  files->add_folder("Pictures", 0);
  FileHandleC* first = files->add_file(file_named("C:\\work\\art\\logo.png"), 0);
  // Differs from the first file only in folder and case, so every spelling of Logo.PNG below
  // matches both; the rows expect the one added earlier.
  FileHandleC* second = files->add_file(file_named("/home/me/other/LOGO.png"), 0);
  // A drive colon with no slash after it, so the stored name has to be cut at the colon too.
  FileHandleC* back = files->add_file(file_named("D:backdrop.jpg"), 0);
  // Paths that end in a separator have an empty file part and find nothing, like the empty and the
  // null path. "Pictures" is a folder in the list, and folders are not found by name.
  struct {
    const char* path;
    FileHandleC* found;
  } rows[] = {
      {"Logo.PNG", first},
      {"elsewhere/Logo.PNG", first},
      {"C:\\other\\dir\\Logo.PNG", first},
      {"/mixed\\dirs/Logo.PNG", first},
      {"E:Logo.PNG", first},
      {"logo", nullptr},
      {"logo.pn", nullptr},
      {"ogo.png", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
      {"dir/", nullptr},
      {"C:", nullptr},
      {"Pictures", nullptr},
      {"BACKDROP.JPG", back},
  };
  for (const auto& r : rows)
    EXPECT_EQ(files->find_by_name(r.path), r.found) << (r.path ? r.path : "(null)");
  (void)second;
}

TEST(FileListC, IndicesOutOfRangeChangeNothing) {
  Released<FileListC> files(new FileListC);
  // The second argument is the parent value, read back below as 7.
  FileHandleC* a = files->add_file(file_named("a.png"), 7);
  FileHandleC* folder = files->add_folder("F", 3);
  files->add_file(file_named("c.png"), 0);
  EXPECT_EQ(a->get_parent_value(), 7);
  // Only the folder bit is compared, so other flags may be set as well. A folder keeps its name in
  // the handle, since it has no importable to take one from.
  EXPECT_EQ(folder->get_flags() & kFileHandleFolder, kFileHandleFolder);
  EXPECT_STREQ(folder->get_name(), "F");
  EXPECT_EQ(folder->get_importable(), nullptr);
  // With three entries the valid indices are 0 to 2: -1 lies just below, 3 just past the end, and
  // the last value is the most negative int.
  for (int index : {-1, 3, int(0x80000000)}) {
    EXPECT_EQ(files->get_handle(index), nullptr) << index;
    files->remove_at(index);
    EXPECT_EQ(files->get_count(), 3) << index;
  }
  files->remove_handle(nullptr);
  EXPECT_EQ(files->get_count(), 3);
}

// Removal takes the handle out of the list and reports it, but gives up no reference: handle and
// importable both stay alive for whoever removed them.
TEST(FileListC, RemoveTellsTheReceiverAndReleasesNothing) {
  int importables = live_importables;
  Released<FileListC> files(new FileListC);
  RecordingUndo undo;
  files->set_undo(&undo);
  ModelImportable* a = file_named("a.png");
  FileHandleC* ha = files->add_file(a, 0);
  FileHandleC* hf = files->add_folder("F", 0);
  // A file is reported as two changes, importable first and then handle; a folder has only its
  // handle. One file and one folder therefore make 2 + 1 = 3.
  ASSERT_EQ(undo.changes.size(), 3u);
  EXPECT_EQ(undo.changes[0], std::make_pair(static_cast<EditableC*>(a), kUndoAdded));
  EXPECT_EQ(undo.changes[1], std::make_pair(static_cast<EditableC*>(ha), kUndoAdded));
  undo.changes.clear();
  files->remove_handle(ha);
  ASSERT_EQ(files->get_count(), 1);
  // The folder moves down from index 1 to 0, so indices held across a removal no longer name the
  // same entry.
  EXPECT_EQ(files->get_handle(0), hf);
  ASSERT_EQ(undo.changes.size(), 2u);
  // Removal reports in the same order as adding, importable before handle.
  EXPECT_EQ(undo.changes[0], std::make_pair(static_cast<EditableC*>(a), kUndoRemoved));
  EXPECT_EQ(undo.changes[1], std::make_pair(static_cast<EditableC*>(ha), kUndoRemoved));
  files->set_undo(nullptr);
  files.reset();
  EXPECT_EQ(live_importables, importables + 1);  // the removed one is the caller's
  // Neither object belongs to the list any more, so both are released here by hand.
  a->release();
  ha->release();
}

// duplicate makes new handles with new importables, while clone makes a list that points at the
// same handles and does not own them.
TEST(FileListC, CopyDuplicatesRestoreShares) {
  int importables = live_importables;
  Released<FileListC> files(new FileListC);
  FileHandleC* a = files->add_file(file_named("a.png"), 0);
  a->set_id(12);
  files->add_folder("F", 0);
  {
    Released<FileListC> copy(static_cast<FileListC*>(files->duplicate()));
    ASSERT_EQ(copy->get_count(), 2);
    EXPECT_NE(copy->get_handle(0), a);
    EXPECT_EQ(copy->get_handle(0)->get_id(), 12);
    EXPECT_NE(copy->get_handle(0)->get_importable(), a->get_importable());
    EXPECT_STREQ(copy->get_handle(0)->get_importable()->get_file_name(), "a.png");
    EXPECT_EQ(copy->get_handle(1)->get_importable(), nullptr);
    // The original and the duplicated file make two; the folder adds none, and the clone below
    // must add none either.
    EXPECT_EQ(live_importables, importables + 2);
    Released<FileListC> snapshot(static_cast<FileListC*>(files->clone()));
    EXPECT_EQ(snapshot->get_handle(0), a);
    EXPECT_EQ(snapshot->find_by_importable(a->get_importable()), a);
  }
  // The duplicate released its own; the snapshot released nothing.
  EXPECT_EQ(live_importables, importables + 1);
  // Both copies are gone by now; had the snapshot released the shared handles, the original list
  // would be left with dead pointers.
  EXPECT_EQ(files->get_handle(0), a);
  EXPECT_STREQ(a->get_importable()->get_file_name(), "a.png");
  files.reset();
  EXPECT_EQ(live_importables, importables);
}

// Here the whole name counts, case included, unlike the search by name.
TEST(FileListC, FindByImportableUsesEquals) {
  Released<FileListC> files(new FileListC);
  // The folder comes first, so the search has to pass a handle whose importable is null before it
  // reaches the file.
  files->add_folder("F", 0);
  FileHandleC* h = files->add_file(file_named("dir/Logo.png"), 0);
  // A separate object with an equal name: it is found although its pointer is not the stored one.
  Released<ModelImportable> same(file_named("dir/Logo.png"));
  Released<ModelImportable> other_case(file_named("dir/logo.png"));
  EXPECT_EQ(files->find_by_importable(same.get()), h);
  EXPECT_EQ(files->find_by_importable(other_case.get()), nullptr);
}

TEST(FileListC, EditingIsInertWithoutReceiver) {
  Released<FileListC> files(new FileListC);
  FileHandleC* h = files->add_file(file_named("a.png"), 0);
  ImportableC* before = h->get_importable();
  files->reload_file(0, nullptr);
  files->replace_file(0, "b.png", nullptr);
  EXPECT_EQ(h->get_importable(), before);
  // True comes back for a valid index and for one past the end alike while no receiver is set.
  EXPECT_TRUE(files->show_properties(0, nullptr, nullptr, nullptr));
  EXPECT_TRUE(files->show_properties(5, nullptr, nullptr, nullptr));

  RecordingUndo undo;
  files->set_undo(&undo);
  files->add_folder("F", 0);
  // With a receiver set, the folder at index 1 gives false and the file at index 0 still gives
  // true.
  EXPECT_FALSE(files->show_properties(1, nullptr, nullptr, nullptr));
  EXPECT_TRUE(files->show_properties(0, nullptr, nullptr, nullptr));
  // Drops the record of the folder just added, so that the reload's changes start at index 0.
  undo.changes.clear();
  files->reload_file(0, nullptr);
  ImportableC* fresh = h->get_importable();
  // The old importable is still alive here, so the new one cannot have been given the same
  // address.
  ASSERT_NE(fresh, before);
  EXPECT_STREQ(fresh->get_file_name(), "a.png");
  ASSERT_EQ(undo.changes.size(), 2u);
  // The old importable goes to the receiver as removed instead of being released, which is why the
  // test releases it at the end.
  EXPECT_EQ(undo.changes[0], std::make_pair(static_cast<EditableC*>(before), kUndoRemoved));
  EXPECT_EQ(undo.changes[1], std::make_pair(static_cast<EditableC*>(fresh), kUndoAdded));
  EXPECT_EQ(h->get_undo(), nullptr);
  // undo is declared after files and so is destroyed before it; detaching keeps the list from
  // holding a dead receiver while it is torn down.
  files->set_undo(nullptr);
  before->release();  // the receiver's
}

// Each row ties a method to its place in the class's virtual table. Inserting, removing or
// reordering a virtual method shifts those declared after it and breaks the rows. A derived class
// continues its base's numbering: ImportableC is listed up to 35 and ImageImportableC goes on at
// 36. Some positions, such as 23 of ImportableC, have no row.
TEST(Slots, FileListHandleImportableSceneAndLayer) {
  const SlotRow rows[] = {
      SLOT(FileListC, add_file, 17), SLOT(FileListC, add_folder, 18), SLOT(FileListC, get_count, 19),
      SLOT(FileListC, reload_file, 20), SLOT(FileListC, replace_file, 21),
      SLOT(FileListC, find_by_name, 22), SLOT(FileListC, get_handle, 23),
      SLOT(FileListC, find_by_importable, 24), SLOT(FileListC, remove_handle, 25),
      SLOT(FileListC, remove_at, 26), SLOT(FileListC, show_properties, 27),
      SLOT(FileHandleC, get_importable, 17), SLOT(FileHandleC, set_importable, 18),
      SLOT(FileHandleC, get_save_index, 19), SLOT(FileHandleC, set_save_index, 20),
      SLOT(FileHandleC, add_reference, 21), SLOT(FileHandleC, reset_references, 22),
      SLOT(FileHandleC, get_reference_count, 23), SLOT(FileHandleC, get_parent_value, 24),
      SLOT(FileHandleC, set_parent_value, 25), SLOT(FileHandleC, get_id, 26),
      SLOT(FileHandleC, set_id, 27), SLOT(FileHandleC, get_name, 28),
      SLOT(FileHandleC, set_name, 29), SLOT(FileHandleC, set_flags, 30),
      SLOT(FileHandleC, add_flags, 31), SLOT(FileHandleC, remove_flags, 32),
      SLOT(FileHandleC, toggle_flags, 33), SLOT(FileHandleC, get_flags, 34),
      SLOT(ImportableC, get_file_name, 17), SLOT(ImportableC, import_file, 18),
      SLOT(ImportableC, create_new, 19), SLOT(ImportableC, show_properties, 20),
      SLOT(ImportableC, is_animated, 21), SLOT(ImportableC, initialize, 22),
      SLOT(ImportableC, get_file_reference_count, 24), SLOT(ImportableC, get_file_reference, 25),
      SLOT(ImportableC, get_super_class_id, 26), SLOT(ImportableC, get_class_id, 27),
      SLOT(ImportableC, get_class_name, 28), SLOT(ImportableC, info_text, 29),
      SLOT(ImportableC, prepare_frame, 30), SLOT(ImportableC, get_duration, 31),
      SLOT(ImportableC, get_start_time, 32), SLOT(ImportableC, get_end_time, 33),
      SLOT(ImportableC, get_default_effect_class, 34), SLOT(ImportableC, equals, 35),
      SLOT(ImageImportableC, get_width, 36), SLOT(ImageImportableC, get_data, 42),
      SLOT(ImageImportableC, bind_texture_with_flags, 43),
      SLOT(SceneC, get_layer_count, 17), SLOT(SceneC, get_layer, 18), SLOT(SceneC, get_bpm, 19),
      SLOT(SceneC, get_b, 20), SLOT(SceneC, get_c, 21), SLOT(SceneC, get_length, 22),
      SLOT(SceneC, get_layout_width, 23), SLOT(SceneC, get_layout_height, 24),
      SLOT(SceneC, get_layout_color, 25), SLOT(SceneC, set_name, 26),
      SLOT(SceneC, set_marker, 27), SLOT(SceneC, sort_markers, 28),
      SLOT(SceneC, initialize_effects, 29),
      SLOT(LayerC, get_effect_count, 17), SLOT(LayerC, get_effect, 18),
      SLOT(LayerC, get_time_segment, 19), SLOT(LayerC, add_effect, 20),
      SLOT(SceneC, create, 0), SLOT(LayerC, create_from, 6), SLOT(FileListC, create, 0),
  };
  expect_slots(rows);
}

}  // namespace
