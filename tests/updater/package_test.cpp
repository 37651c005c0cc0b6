// Update packages: only a gzip tar with the program at its top is accepted,
// every unsafe entry refuses the whole package before anything is written,
// and unpacking never follows a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/updater/package_archive.h"
#include "update_fixture.h"

namespace vestrano::testing {
namespace {

using namespace vestrano::updater;
using Kind = PackEntry::Kind;

// For a link, content holds the target and not file data.
PackEntry entry(std::string path, Kind kind, std::string content = "", unsigned mode = 0644) {
  return PackEntry{std::move(path), std::move(content), kind, mode};
}

// Two texts tell the refusals apart: data that cannot be read as a gzip tar, and a readable
// package without an executable regular file named vestrano at its top.
TEST(UpdatePackage, RefusesWhatIsNoGzipTarOrHasNoProgram) {
  struct Case {
    const char* what;
    // A string with its own length, because one case holds zero bytes that would cut it short as a
    // C string; that case passes its length of 21.
    std::string data;
    std::string_view text;
  } cases[] = {
      {"plain tar", make_package({program_entry()}, /*gzip=*/false), kInvalidPackageText},
      {"not an archive", "MZ\x90\x00 un instalador de otro sistema", kInvalidPackageText},
      {"empty", "", kInvalidPackageText},
      {"gzip of no tar", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x04\x00\x43\xbe\xb7\xe8\x01\x00\x00\x00", 21),
       kInvalidPackageText},
      {"no program", make_package({file_entry("README", "hola")}), kBinaryNotFoundText},
      {"no entries", make_package({}), kBinaryNotFoundText},
      {"program in a subfolder", make_package({file_entry("bin/vestrano", "x", 0755)}), kBinaryNotFoundText},
      {"program not executable", make_package({file_entry("vestrano", "x", 0644)}), kBinaryNotFoundText},
      {"program is a folder", make_package({entry("vestrano", Kind::Folder, "", 0755)}), kBinaryNotFoundText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = check_package(c.data, UnpackLimits{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
  }
}

// Each package starts with a valid program, so the refusal can only come from the one bad entry
// after it. In "lib/../../fuera" the first .. returns to the top and the second leaves it. Mode
// 04755 is the ordinary 0755 plus the setuid bit.
TEST(UpdatePackage, RefusesUnsafeEntriesBeforeWritingAnything) {
  struct Case {
    const char* what;
    PackEntry bad;
  } cases[] = {
      {"absolute path", file_entry("/etc/vestrano", "x")},
      {"parent folder", file_entry("../vestrano-fuera", "x")},
      {"parent folder inside", file_entry("lib/../../fuera", "x")},
      {"absolute link", entry("lib/libc.so", Kind::Link, "/lib/x86_64-linux-gnu/libc.so.6")},
      {"escaping link", entry("datos", Kind::Link, "../../home")},
      {"empty link", entry("nada", Kind::Link, "")},
      {"hard link", entry("otro", Kind::HardLink, "vestrano")},
      {"character device", entry("null", Kind::CharDevice)},
      {"fifo", entry("tubo", Kind::Fifo)},
      {"setuid", file_entry("ayudante", "x", 04755)},
      {"setgid", file_entry("ayudante", "x", 02755)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder into;
    auto r = unpack_package(make_package({program_entry(), c.bad}), into.path(), UnpackLimits{});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("unsafe entry"), std::string::npos) << r.error();
    // The program comes first in the package. An unpacker that wrote entries as it read them would
    // have left it here.
    EXPECT_TRUE(names_in(into.path()).empty());
  }
}

// The entry cap is inclusive: three entries pass with a limit of 3, and a fourth is refused. Size
// is added up over the package: the large file alone has exactly 100 bytes, and the program's
// content takes the sum past the limit.
TEST(UpdatePackage, CapsEntryCountAndUnpackedSize) {
  UnpackLimits limits;
  limits.entries = 3;
  limits.total_bytes = 100;
  auto few = make_package({program_entry(), file_entry("a", "1"), file_entry("b", "2")});
  auto many = make_package({program_entry(), file_entry("a", "1"), file_entry("b", "2"), file_entry("c", "3")});
  auto large = make_package({program_entry(), file_entry("grande", std::string(100, 'g'))});
  EXPECT_TRUE(check_package(few, limits));
  auto r = check_package(many, limits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the update package holds more than 3 entries");
  r = check_package(large, limits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the update package unpacks to more than 100 bytes");
}

// Modes are brought down to a fixed set: 0775 becomes 0755 and 0666 becomes 0644, while the folder
// keeps its 0700. The "./" entry is accepted and leaves no name of its own.
TEST(UpdatePackage, UnpacksFilesFoldersAndInnerLinksWithSafeModes) {
  TempFolder into;
  auto package = make_package({
      entry("./", Kind::Folder, "", 0755),
      program_entry("#!/bin/sh\n"),
      entry("vestrano-engine-runtime", Kind::Folder, "", 0700),
      file_entry("vestrano-engine-runtime/vestrano-engine", "motor", 0775),
      file_entry("share/doc/LEEME", "léeme", 0666),
      entry("share/actual", Kind::Link, "doc"),
      entry("share/doc/copia", Kind::Link, "./LEEME"),
  });
  ASSERT_TRUE(unpack_package(package, into.path(), UnpackLimits{}));
  auto files = snapshot(into.path());
  // std::to_string writes the octal constants in decimal, so 0755 appears as 493. The package has
  // no entries for share and share/doc, so their modes depend on the umask and are copied from the
  // result instead of being fixed.
  std::map<std::string, std::string> expected{
      {"vestrano", "file " + std::to_string(0755) + " #!/bin/sh\n"},
      {"vestrano-engine-runtime", "folder " + std::to_string(0700)},
      {"vestrano-engine-runtime/vestrano-engine", "file " + std::to_string(0755) + " motor"},
      {"share", files["share"]},  // made on the way, mode from the umask
      {"share/doc", files["share/doc"]},
      {"share/doc/LEEME", "file " + std::to_string(0644) + " léeme"},
      {"share/actual", "link doc"},
      {"share/doc/copia", "link ./LEEME"},
  };
  EXPECT_EQ(files, expected);
}

// Each path looks harmless by itself; only the entries before it make it wrong. atajo/x has no ..
// in it, but atajo is a link to sub, so writing it would create sub/x.
TEST(UpdatePackage, NeverWritesThroughALinkOrOverAnEntry) {
  struct Case {
    const char* what;
    std::vector<PackEntry> entries;
  } cases[] = {
      {"file through a link to a folder",
       {program_entry(), entry("sub", Kind::Folder, "", 0755), entry("atajo", Kind::Link, "sub"),
        file_entry("atajo/x", "por el enlace")}},
      {"file over a link", {program_entry(), entry("datos", Kind::Link, "vestrano"), file_entry("datos", "encima")}},
      {"the same file twice", {program_entry(), file_entry("a", "1"), file_entry("a", "2")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder into;
    auto r = unpack_package(make_package(c.entries), into.path(), UnpackLimits{});
    EXPECT_FALSE(r);
    // Looks where the first case would have landed had the link been followed.
    EXPECT_FALSE(fs::exists(into.path() / "sub" / "x"));
  }
}

}  // namespace
}  // namespace vestrano::testing
