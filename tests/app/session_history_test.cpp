/*
 * Checks that a window's session feeds its revision history store. Typed text reaches a stored
 * version after the idle checkpoint, and saving or opening a package registers its path in the
 * store's catalog while projectId stays the same. flush is called before the store is read so that
 * pending history writes are visible.
 */
#include "app_fixture.h"

#include "app/document_session.h"
#include "history/history_store.h"
#include "history/revision_history.h"

using namespace ombrine;
using ombrine::test::WindowTest;
using ombrine::test::wait_until;

namespace {

class SessionHistory : public WindowTest
{
protected:
    // projectId is the key under which store->listing returns this manuscript's versions.
    static std::string project_id(MainWindow &window)
    {
        return window.project().manifest["projectId"].get<std::string>();
    }
};

TEST_F(SessionHistory, CheckpointsAndSavesReachTheRevisionHistory)
{
    auto window = make_window();
    type(*window, QStringLiteral("A first sentence for the history."));
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    window->session->history->flush();
    const std::string id = project_id(*window);
    auto *store = window->session->history->store();
    ASSERT_NE(store, nullptr) << window->session->history->error().toStdString();
    const auto versions = store->listing(id);
    ASSERT_FALSE(versions.empty());
    // The typed sentence has six words, so the first listed version must count at least six.
    EXPECT_GE(versions.front().words, 6);

    prompter.save_names.push_back(file(QStringLiteral("book.omd")));
    ASSERT_TRUE(window->session->save(false));
    // The catalog is scanned for any row whose path contains the chosen file name.
    bool registered = false;
    for (const auto &row : store->catalog())
        registered = registered || row.path.contains(QStringLiteral("book.omd"));
    EXPECT_TRUE(registered);
    EXPECT_EQ(project_id(*window), id);
}

TEST_F(SessionHistory, OpeningAFileRegistersItAndKeepsItsIdentity)
{
    QString saved;
    std::string id;
    {
        auto window = make_window();
        type(*window, QStringLiteral("Kept words"));
        saved = file(QStringLiteral("kept.omd"));
        prompter.save_names.push_back(saved);
        ASSERT_TRUE(window->session->save(false));
        id = project_id(*window);
    }
    auto window = make_window();
    // open_file returns an optional; true means the file was read and installed.
    ASSERT_EQ(window->session->open_file(saved), std::optional<bool>(true));
    EXPECT_EQ(project_id(*window), id);
    window->session->history->flush();
    EXPECT_FALSE(window->session->history->store()->listing(id).empty());
}

} // namespace
