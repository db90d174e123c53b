/*
 * Checks how preview and print paths are derived from each other and split into folder and name,
 * and how file names are matched against wildcard patterns and collected from one folder. Each
 * table case states the expected result of every path form, so one input checks four functions at
 * once.
 */
#include "document/DocumentPath.h"

#include "document/FileList.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace inkora {
namespace {

// The print path ends at the first ".bmp" found anywhere in the path. The preview path keeps a
// path that already holds ".bmp" and otherwise appends ".bmp" to it.
TEST(DocumentPathTest, Forms) {
    struct Case {
        std::string path, print, preview, folder, name;
    };
    // The last two rows fix the edges: a bare name has the empty folder, and a name at the root
    // has "/" as its folder.
    const Case cases[] = {
        {"/jobs/a.prn", "/jobs/a.prn", "/jobs/a.prn.bmp", "/jobs", "a.prn"},
        {"/jobs/a.prn.bmp", "/jobs/a.prn", "/jobs/a.prn.bmp", "/jobs", "a.prn.bmp"},
        // The first ".bmp" anywhere cuts, even in a folder name.
        {"/x.bmp/a.prn", "/x", "/x.bmp/a.prn", "/x.bmp", "a.prn"},
        // Case-sensitive: ".BMP" is not a preview suffix.
        {"/jobs/A.PRN.BMP", "/jobs/A.PRN.BMP", "/jobs/A.PRN.BMP.bmp", "/jobs", "A.PRN.BMP"},
        {"a.prn", "a.prn", "a.prn.bmp", "", "a.prn"},
        {"/a.prn", "/a.prn", "/a.prn.bmp", "/", "a.prn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDocumentPath::PrintPath(c.path), c.print) << c.path;
        EXPECT_EQ(CDocumentPath::PreviewPath(c.path), c.preview) << c.path;
        EXPECT_EQ(CDocumentPath::Folder(c.path), c.folder) << c.path;
        EXPECT_EQ(CDocumentPath::Name(c.path), c.name) << c.path;
    }
    // Join adds no second separator after "/" and none at all before a name in the empty folder,
    // so it undoes the Folder and Name split of each case above.
    EXPECT_EQ(CDocumentPath::Join("/jobs", "a.prn"), "/jobs/a.prn");
    EXPECT_EQ(CDocumentPath::Join("/", "a.prn"), "/a.prn");
    EXPECT_EQ(CDocumentPath::Join("", "a.prn"), "a.prn");
}

// Matching ignores case and must cover the whole name: "a.prnx" and "a.prn.bmp" fail "*.prn", "*"
// may match nothing, as in ".prn", and "?" stands for exactly one character.
TEST(FileListTest, WildcardIgnoresCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    for (const Case& c :
         {Case{"a.prn", "*.prn", true}, Case{"A.PRN", "*.prn", true}, Case{"a.prn.bmp", "*.prn", false},
          Case{"a.prn.bmp", "*.bmp", true}, Case{".prn", "*.prn", true}, Case{"a.prnx", "*.prn", false},
          Case{"ab.prn", "a?.PRN", true}, Case{"a.b.prn", "*.*", true}, Case{"x.prt", "*.prn", false}})
        EXPECT_EQ(CFileList::Matches(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// Each call adds to the set it is given, so two patterns collect into one result. The std::set
// orders names by code unit, which puts "A.PRN" before "a.prt".
TEST(FileListTest, ListsMatchingFilesAndFoldersInCodeUnitOrder) {
    test::TempDir dir;
    for (const char* name : {"b.prn", "A.PRN", "a.prt", "a.prn.bmp", "notes.txt"})
        test::WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "sub.prn");
    std::filesystem::create_directory(dir / "other");
    test::WriteFile(dir / "other/deep.prn", "x"); // not searched

    std::set<std::string> names;
    CFileList::ListFiles(dir.Path(), "*.prn", names);
    CFileList::ListFiles(dir.Path(), "*.prt", names);
    // The folder "sub.prn" matches and is listed like a file, while "other/deep.prn" is absent
    // because only the given folder is searched.
    EXPECT_EQ(names, (std::set<std::string>{"A.PRN", "a.prt", "b.prn", "sub.prn"}));

    std::set<std::string> none;
    // A folder that does not exist adds nothing and does not throw.
    CFileList::ListFiles(dir / "missing", "*.prn", none);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace inkora
