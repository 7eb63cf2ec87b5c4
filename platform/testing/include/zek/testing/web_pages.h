#pragma once
// Web pages for the introduction windows' tests (link zektesting_web): a local HTTP server
// with a Chinese and an English introduction, and waits on what a browser view shows.
#include <httplib.h>

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zek/testing/qt_application.h"

namespace zek::testing {

// The browser engine starts slowly, slower still under the sanitizers.
constexpr int kPageWait = 60000;

// "/zh" titled "中文介绍" and "/en" titled "English introduction", on a free loopback port.
class TZEKIntroductionPages {
public:
  static constexpr const char* kChineseTitle = "中文介绍";
  static constexpr const char* kChineseText = "话剧《雷雨》，星光大剧院演出。";
  static constexpr const char* kEnglishTitle = "English introduction";
  static constexpr const char* kEnglishText = "Thunderstorm at the Starlight Theatre.";

  TZEKIntroductionPages() {
    Page("/zh", kChineseTitle, kChineseText);
    Page("/en", kEnglishTitle, kEnglishText);
    // The browser keeps connections open; the server need not wait for them at the end.
    FServer.set_keep_alive_max_count(1);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~TZEKIntroductionPages() {
    FServer.stop();
    FThread.join();
  }
  TZEKIntroductionPages(const TZEKIntroductionPages&) = delete;
  TZEKIntroductionPages& operator=(const TZEKIntroductionPages&) = delete;

  // "127.0.0.1:port/path": an address without a scheme.
  std::string Address(const std::string& path) const { return "127.0.0.1:" + std::to_string(FPort) + path; }

private:
  void Page(const std::string& path, const std::string& title, const std::string& body) {
    FServer.Get(path, [title, body](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                          "</title></head><body><p>" + body + "</p></body></html>",
                      "text/html; charset=utf-8");
    });
  }

  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
};

inline std::string PageTitle(const QWebEngineView& view) { return view.title().toStdString(); }

// The text of the page's body, as the user reads it.
inline std::string PageBodyText(QWebEngineView& view) {
  std::string text;
  bool done = false;
  view.page()->runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant& v) {
    text = v.toString().trimmed().toStdString();
    done = true;
  });
  EXPECT_TRUE(IdleUntil([&] { return done; }, kPageWait));
  return text;
}

// Whether the view finishes loading a page of that title.
inline bool PageLoaded(QWebEngineView& view, const std::string& title) {
  return IdleUntil([&] { return PageTitle(view) == title && !view.page()->isLoading(); }, kPageWait);
}

}  // namespace zek::testing
