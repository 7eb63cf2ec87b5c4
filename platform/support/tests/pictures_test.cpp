/*
 * Checks picture names at three levels: the rule for a valid name, the look-up in the images
 * folder and the loading. The fixture fills a temporary program folder before each test, so a test
 * may add or delete files. A refused name shows as false, an empty optional or a null image.
 */
#include "zek/support/pictures.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "zek/testing/tempfolder.h"

namespace zek {
namespace {

class PicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // QImage::save does not create directories, so this one has to exist first.
    std::filesystem::create_directories(folder.File("images"));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(folder.File("images/分区图.png")), "PNG"));
    ASSERT_TRUE(image.save(QString::fromStdString(folder.File("images/Back.BMP")), "BMP"));
    folder.Write("images/broken.jpg", "not a picture");
    folder.Write("images/.hidden.png", "x");
    std::filesystem::create_directories(folder.File("images/sub"));
    // Something outside the folder that a name must not reach.
    ASSERT_TRUE(image.save(QString::fromStdString(folder.File("secret.png")), "PNG"));
  }
  zek::testing::TZEKTempProgramFolder folder;
};

TEST_F(PicturesTest, GlyphNamesAreTheFilesOfTheFolder) {
  // Upper case sorts before lower case and the Chinese name comes last; the hidden file and the
  // directory are left out, while broken.jpg is listed although it cannot be loaded.
  EXPECT_EQ(GetZEKGlyphNames(), (std::vector<std::string>{"Back.BMP", "broken.jpg", "分区图.png"}));
  std::filesystem::remove_all(folder.File("images"));
  EXPECT_TRUE(GetZEKGlyphNames().empty());
}

TEST_F(PicturesTest, LoadsAPictureByName) {
  QImage image = LoadZEKPicture("分区图.png");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(4, 3));
  // Case is ignored in the look-up, but the path comes back as spelled on disk.
  EXPECT_EQ(FindZEKPicture("back.bmp"), folder.File("images/Back.BMP"));
  EXPECT_FALSE(LoadZEKPicture("BACK.bmp").isNull());
  EXPECT_TRUE(LoadZEKPicture("broken.jpg").isNull());
  EXPECT_TRUE(LoadZEKPicture("missing.png").isNull());
  EXPECT_TRUE(LoadZEKPicture("sub").isNull());
}

TEST_F(PicturesTest, NamesCannotEscapeTheFolder) {
  const char* attempts[] = {"", ".", "..", "../secret.png", "..\\secret.png", "sub/../../secret.png",
                            "/etc/passwd", "sub\\x.png", "a\nb.png"};
  for (const char* name : attempts) {
    EXPECT_FALSE(IsValidZEKPictureName(name)) << name;
    EXPECT_FALSE(FindZEKPicture(name).has_value()) << name;
    EXPECT_TRUE(LoadZEKPicture(name).isNull()) << name;
  }
  // Nor through a link placed in the folder.
  std::filesystem::create_symlink(folder.File("secret.png"), folder.File("images/link.png"));
  EXPECT_TRUE(IsValidZEKPictureName("link.png"));
  // The name alone passes the rule; the look-up refuses it because the link leads out of the
  // folder.
  EXPECT_FALSE(FindZEKPicture("link.png").has_value());
  EXPECT_TRUE(IsValidZEKPictureName("..png"));
}

}  // namespace
}  // namespace zek
