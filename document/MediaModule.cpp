/*
 * Finds, loads and checks a shared library at run time and makes video encoders, PDF readers and
 * PDF writers from the entry points it exports. The three factories go through MediaModuleSymbol,
 * which loads the library on its first call and keeps the outcome for the whole process. A factory
 * returns null with *why set when the library or the entry point cannot be had.
 */
#include "document/MediaModule.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "document/PdfReader.h"
#include "document/PdfWriter.h"
#include "document/VideoEncoder.h"

namespace {

// Holds either a handle, or null and the reason in why.
struct LoadedModule {
    void* handle = nullptr;
    QString why;
};

QString ProgramDir()
{
    // The program's own file, whether or not a QCoreApplication exists yet.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QStringList Candidates()
{
    const QByteArray named = qgetenv("INKORA_MEDIA_MODULE");
    if (!named.isEmpty())
        return {QString::fromLocal8Bit(named)};
    const QString program = ProgramDir();
    // The test below adds a '/' so that a sibling folder is not taken for the tree: with a tree of
    // /src/build, /src/build2 does not match.
    const QString buildTree = QStringLiteral(INKORA_BUILD_TREE);
    // A program of the build tree takes the module built beside it, never
    // one installed from another build.
    if (program == buildTree || program.startsWith(buildTree + QLatin1Char('/')))
        return {QStringLiteral(INKORA_MEDIA_BUILD_PATH)};
    return {QDir(program).absoluteFilePath(QStringLiteral(INKORA_MEDIA_FROM_BINDIR)),
            QStringLiteral(INKORA_MEDIA_INSTALL_PATH)};
}

LoadedModule Load()
{
    LoadedModule loaded;
    QStringList tried;
    for (const QString& path : Candidates()) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        // RTLD_NOW makes an unresolved symbol fail here, with a message, and not during a later
        // call. The first file that exists decides: its failure ends the search.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.why = QStringLiteral("the media module '%1' cannot be loaded: %2")
                             .arg(path, QString::fromLocal8Bit(::dlerror()));
            return loaded;
        }
        const auto version = reinterpret_cast<MediaVersionEntry>(::dlsym(handle, INKORA_MEDIA_VERSION_SYMBOL));
        // Entry points are reached through unchecked casts, so a module with another version
        // string is closed before its factories can be called.
        if (!version || std::strcmp(version(), INKORA_MEDIA_VERSION) != 0) {
            ::dlclose(handle);
            loaded.why = QStringLiteral("the media module '%1' belongs to another build of Inkora").arg(path);
            return loaded;
        }
        loaded.handle = handle;
        return loaded;
    }
    loaded.why = QStringLiteral("the media module is missing (looked for %1)").arg(tried.join(QStringLiteral(", ")));
    return loaded;
}

} // namespace

void* MediaModuleSymbol(const char* name, QString* why)
{
    static std::once_flag once;
    static LoadedModule module;
    // A failed load is kept too: later calls give the same reason without searching again.
    std::call_once(once, [] { module = Load(); });
    if (!module.handle) {
        *why = module.why;
        return nullptr;
    }
    void* symbol = ::dlsym(module.handle, name);
    if (!symbol)
        *why = QStringLiteral("the media module has no '%1'").arg(QString::fromLatin1(name));
    return symbol;
}

std::unique_ptr<IVideoEncoder> CreateVideoEncoder(const VideoEncoderSetup& setup, QString* why)
{
    const auto create = reinterpret_cast<CreateVideoEncoderEntry>(MediaModuleSymbol(INKORA_MEDIA_CREATE_VIDEO_ENCODER, why));
    if (!create)
        return nullptr;
    // An accepted module is never closed, so the code behind the returned object stays loaded
    // while the object lives.
    return std::unique_ptr<IVideoEncoder>(create(&setup, why));
}

std::unique_ptr<IPdfReader> OpenPdfReader(const QByteArray& bytes, QString* why)
{
    const auto open = reinterpret_cast<OpenPdfReaderEntry>(MediaModuleSymbol(INKORA_MEDIA_OPEN_PDF_READER, why));
    if (!open)
        return nullptr;
    return std::unique_ptr<IPdfReader>(open(&bytes, why));
}

std::unique_ptr<IPdfWriter> OpenPdfWriter(const QByteArray* original, QString* why)
{
    const auto open = reinterpret_cast<OpenPdfWriterEntry>(MediaModuleSymbol(INKORA_MEDIA_OPEN_PDF_WRITER, why));
    if (!open)
        return nullptr;
    return std::unique_ptr<IPdfWriter>(open(original, why));
}
