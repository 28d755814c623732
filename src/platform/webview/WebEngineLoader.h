#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;
class WebEngineBackend;
class WebPageBackend;
class WebPageEvents;

// Loads and starts the web view's engine, a plugin of the app's own, once
// per process and only when a page is first shown: the app does not link
// the engine, so starting without a page costs nothing of it. The plugin is
// looked for in this build's tree when the program runs from there, else
// beside the installed executable; never where the environment or the
// current folder would say.
class WebEngineLoader
{
public:
    // The started engine, loading and starting it on the first call (on the
    // interface thread). nullptr, with the reason in error, when it cannot
    // be loaded or started; the same answer from then on.
    [[nodiscard]] static WebEngineBackend *engine(QString *error = nullptr);
    // A new page in parent reporting to events, from the engine started
    // as engine() does; nullptr, with the reason in error, without one.
    [[nodiscard]] static WebPageBackend *createPage(QWidget *parent, WebPageEvents *events, QString *error = nullptr);
    // The engine when it has been started; never loads it.
    [[nodiscard]] static WebEngineBackend *startedEngine();
    // Loads the engine's libraries on a worker thread, once, so that what
    // that costs is not spent on the interface thread; then calls then on
    // the interface thread, unless context has gone. At once when they are
    // in already (or cannot be).
    static void whenLoaded(QObject *context, std::function<void()> then);

    // The engine's arguments: pages drawn in software, with overlay scroll
    // bars, the engine's own log lines off; the renderer's sandbox off when
    // the process runs as root (the engine refuses to start sandboxed as
    // root), never otherwise. (engine() adds its pages' proxy:
    // HttpIdentity::webEngineSwitches().)
    [[nodiscard]] static QStringList engineArguments(bool runningAsRoot);

    // The plugin's file for this program.
    [[nodiscard]] static QString pluginPath();
    // Tests only, before an engine has been loaded: load path instead.
    static void setPluginPathForTesting(const QString &path);
};
