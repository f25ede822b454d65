// The README's command for a per-user install: the editor's images and the
// manual into the machine-wide folder, and nothing else. Run as the README
// gives it, staged under the temporary HOME (DESTDIR) instead of /.
#include <gtest/gtest.h>

#include "tests/common/TestHome.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(ProductDataInstall, InstallsTheImagesAndTheManualAlone)
{
    const fs::path stage = fs::path(brtest::TemporaryHome()) / "stage";
    fs::remove_all(stage);
    const std::string cmd = "DESTDIR='" + stage.string() + "' '" BR_CMAKE_COMMAND "' --install '" BR_BUILD_DIR
                            "' --component product_data 2>&1";
    std::string output;
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr)
        output += buf;
    ASSERT_EQ(pclose(f), 0) << output;

    const fs::path product = stage / "opt" / "Orvant" / "Brelmar 6";
    EXPECT_TRUE(fs::is_regular_file(product / "Pomaret 6 Manual.pdf"));
    EXPECT_TRUE(fs::is_regular_file(product / "gui" / "Orvant_STANDARDS_TB_BYPASS.png"));
    int images = 0;
    for (const auto& e : fs::recursive_directory_iterator(stage))
    {
        if (!e.is_regular_file())
            continue;
        const fs::path rel = fs::relative(e.path(), product);
        const bool image = rel.parent_path() == "gui" && rel.extension() == ".png";
        EXPECT_TRUE(image || rel == "Pomaret 6 Manual.pdf") << "also installed: " << e.path();
        images += image ? 1 : 0;
    }
    EXPECT_GT(images, 20);
    fs::remove_all(stage);
}
