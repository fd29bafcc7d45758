/*
 * Registers a Google Test environment that creates the QApplication before the first test and
 * deletes it after the last.
 */
#include <gtest/gtest.h>

#include <QApplication>

// The windows need an application object for the whole run.
class WidgetApp : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must outlive SetUp.
        static int argc = 1;
        static char name[] = "test_shell_ui";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

const auto* const kWidgetApp = ::testing::AddGlobalTestEnvironment(new WidgetApp);
