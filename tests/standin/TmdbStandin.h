#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

class StandinServer;

/**
 * TMDb (search, movie details, images) and the iTunes store (search,
 * genres) on a StandinServer, answering with the real services' shapes
 * from a small catalogue:
 *
 *   Inception        27205  2010-07-15  tt1375666  PG-13  store genre "Sci-Fi & Fantasy"  /inception.jpg
 *   The Dark Knight  155    2008-07-16  tt0468569  PG-13  store genre "Action & Adventure" /darkknight.jpg
 *   The Dark Knight Rises 49026 2012-07-16 tt1345836 PG-13                               /darkknightrises.jpg
 *   Heat             949    1995-12-15  tt0113277  R      no store result (TMDb genre)     /heat.jpg
 *   Alien            348    1979-05-25  tt0078748  R      store genre "Horror"              /alien.png
 *   Zzyzx<ESC>]0;pwned<BEL><ESC>[2J Road  96821  2006-04-28  (a title with terminal escapes)
 *
 * The find request knows the IMDb numbers above. Every movie's "runtime"
 * is 0 (TMDb's "unknown") unless setRuntimeMinutes() says otherwise.
 * When asked, "Film 001" to "Film NNN" are known too (released 1950 + N % 70,
 * TMDb genre "Drama", store genre "Independent").
 * The API key is apiKey(), or readAccessToken() as a Bearer header.
 *
 * Route names for failures: "search", "configuration", "details", "find", "image", "itunes", "genres".
 */
class TmdbStandin
{
public:
    /** Adds the routes; the server's base URL serves as TMDb API, image server and both store addresses. */
    static void install(StandinServer &server);
    /** "NAME=value" lines pointing Kinovela (KINOVELA_TMDB_API_URL ...) at the server. */
    static QStringList environment(const StandinServer &server);
    /** Sets those variables in this process. */
    static void exportEnvironment(const StandinServer &server);
    /** Answers details with the older "casts"/"releases" members instead of "credits"/"release_dates". */
    static void setLegacyShapes(bool legacy);
    /** The "runtime" every details answer gives, in minutes (0: unknown). */
    static void setRuntimeMinutes(int minutes);
    /** Size of the "original" posters (small by default; benchmarks ask for 2000x3000). */
    static void setOriginalPosterSize(const QSize &size);

    /** Adds "Film 001" to "Film <count>" to the catalogue. */
    static void setExtraFilms(int count);
    /** The store answers 403 beyond this many calls in a minute (0: no limit). */
    static void setStoreLimit(int callsPerMinute);

    static QByteArray apiKey() { return QByteArrayLiteral("7c1e9a04b2d35f68e0a9c47b13d2f5e6"); }
    static QByteArray readAccessToken()
    {
        return QByteArrayLiteral("eyJhbGciOiJIUzI1NiJ9.eyJhdWQiOiJzdGFuZGluIn0.c3RhbmRpbi1zaWduYXR1cmU");
    }
};
