#include "base/ReleaseDate.h"
#include "base/UsRating.h"
#include "metadata/StoreGenre.h"
#include "base/HttpClient.h"
#include "metadata/TMDB.h"
#include "metadata/TmdbAnswers.h"
#include "standin/StandinServer.h"
#include "standin/TmdbStandin.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QSettings>

namespace {

Json json(const char *text)
{
    return Json::parse(QByteArray(text));
}

} // namespace

class TestTmdb : public QObject
{
    Q_OBJECT

private:
    StandinServer *m_server = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new StandinServer(this);
        QVERIFY(m_server->start());
        TmdbStandin::install(*m_server);
        TmdbStandin::exportEnvironment(*m_server);
    }

    void init()
    {
        m_server->clearFailures();
        m_server->clearRequests();
        QSettings(QStringLiteral("Kinovela"), QStringLiteral("Kinovela")).clear();
        qunsetenv("KINOVELA_HTTP_TIMEOUT_MS");
    }

    void closestCandidateRules()
    {
        const Json results = json(R"({"total_results": 3, "results": [
            {"title": "Alien", "release_date": "1979-05-25"},
            {"title": "Aliens", "release_date": "1986-07-18"},
            {"title": "Alien", "release_date": "1979-05-25"}]})");
        QCOMPARE(TmdbAnswers::closestTitleIndex(results, QStringLiteral("Alien1979")), 0); // ties go to the first
        QCOMPARE(TmdbAnswers::closestTitleIndex(results, QStringLiteral("Aliens.1986")), 1);
        const Json noDate = json(R"({"results": [{"title": "Heat"}, {"title": "Heat", "release_date": "1995-12-15"}]})");
        QCOMPARE(TmdbAnswers::closestTitleIndex(noDate, QStringLiteral("Heat")), 0);
        QCOMPARE(TmdbAnswers::exactTitleIndex(json(R"({"total_results": 10000, "results": [{"title": "Heat"}]})"),
                                       QStringLiteral("Heat")),
                 -1);
        QCOMPARE(TmdbAnswers::exactTitleIndex(json(R"({"total_results": 2, "results": [{"title": "heat"}, {"title": "Heat"}]})"),
                                       QStringLiteral("Heat")),
                 1);
    }

    void detailsRecord()
    {
        const MovieItem legacy = TmdbAnswers::parseDetails(json(R"({
            "genres": [{"name": "Crime"}, {"name": "Drama"}], "imdb_id": "tt0113277", "tagline": "", "overview": "Plot",
            "production_countries": [],
            "releases": {"countries": [{"iso_3166_1": "GB", "certification": "15"},
                                       {"iso_3166_1": "US", "certification": "pg-13"},
                                       {"iso_3166_1": "US", "certification": "R"}]},
            "casts": {"cast": [{"name": "A"}, {"name": ""}, {"name": "B"}],
                      "crew": [{"job": "Director", "name": "D1"}, {"job": "Director", "name": ""},
                               {"job": "Director", "name": "D3"}, {"job": "Director", "name": "D4"},
                               {"job": "Director", "name": "D5"}, {"job": "Director", "name": "D6"},
                               {"job": "Director", "name": "D7"}, {"job": "Writer", "name": "W"}]}})"));
        QCOMPARE(legacy.size(), 13);
        QCOMPARE(legacy.value(ItemKey::tmdbGenre).toString(), QStringLiteral("Crime"));
        QCOMPARE(legacy.value(ItemKey::movieTagline).toString(), QString());
        QCOMPARE(legacy.value(ItemKey::movieCountry).toString(), QString());
        // The first US entry decides, and letter case matters.
        QCOMPARE(legacy.value(ItemKey::movieRating_US).toString(), QString());
        QCOMPARE(legacy.value(ItemKey::movieRating_US_Icon).value<ItemImage>().resourceName(), QStringLiteral("blank"));
        QCOMPARE(legacy.value(ItemKey::movieCast).toString(), QStringLiteral("A\nB"));
        QCOMPARE(legacy.value(ItemKey::movieDirectors).toString(), QStringLiteral("D1\n\nD3\nD4\nD5"));
        QCOMPARE(legacy.value(ItemKey::movieScreenwriters).toString(), QString());

        // Today's answer: "credits" and "release_dates" instead of "casts" and "releases".
        const MovieItem current = TmdbAnswers::parseDetails(json(R"({
            "credits": {"cast": [{"name": "Al Pacino"}], "crew": [{"job": "Screenplay", "name": "Michael Mann"}]},
            "release_dates": {"results": [{"iso_3166_1": "US", "release_dates": [
                {"certification": "", "type": 1}, {"certification": "Unrated", "type": 3}]}]}})"));
        QCOMPARE(current.value(ItemKey::movieCast).toString(), QStringLiteral("Al Pacino"));
        QCOMPARE(current.value(ItemKey::movieScreenwriters).toString(), QStringLiteral("Michael Mann"));
        QCOMPARE(current.value(ItemKey::movieRating_US).toString(), QStringLiteral("mpaa|Unrated|???|"));
    }

    void certificationTable_data()
    {
        QTest::addColumn<QString>("certification");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("badge");
        QTest::newRow("NR") << QStringLiteral("NR") << QStringLiteral("mpaa|NR|000|") << QStringLiteral("NR");
        QTest::newRow("G") << QStringLiteral("G") << QStringLiteral("mpaa|G|100|") << QStringLiteral("G");
        QTest::newRow("PG") << QStringLiteral("PG") << QStringLiteral("mpaa|PG|200|") << QStringLiteral("PG");
        QTest::newRow("PG-13") << QStringLiteral("PG-13") << QStringLiteral("mpaa|PG-13|300|") << QStringLiteral("PG-13");
        QTest::newRow("R") << QStringLiteral("R") << QStringLiteral("mpaa|R|400|") << QStringLiteral("R");
        QTest::newRow("NC-17") << QStringLiteral("NC-17") << QStringLiteral("mpaa|NC-17|500|") << QStringLiteral("NC-17");
        QTest::newRow("Unrated") << QStringLiteral("Unrated") << QStringLiteral("mpaa|Unrated|???|") << QStringLiteral("Unrated");
        QTest::newRow("lower case") << QStringLiteral("r") << QString() << QStringLiteral("blank");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("blank");
    }

    void certificationTable()
    {
        QFETCH(QString, certification);
        QFETCH(QString, rating);
        QFETCH(QString, badge);
        const auto [gotRating, gotBadge] = UsRating::forCertification(certification);
        QCOMPARE(gotRating, rating);
        QCOMPARE(gotBadge, badge);
        QVERIFY(!ItemImage::fromResource(gotBadge).isNull());
    }

    void releaseDates_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("beautified");
        QTest::newRow("full") << QStringLiteral("2010-07-16") << QStringLiteral("Jul 16, 2010");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("year only") << QStringLiteral("2010") << QString();
        QTest::newRow("not a real date") << QStringLiteral("2010-02-31") << QString();
    }

    void releaseDates()
    {
        QFETCH(QString, date);
        QFETCH(QString, beautified);
        QCOMPARE(ReleaseDate::displayTextOf(date), beautified);
        const MovieItem record = TmdbAnswers::matchRecord(
            Json::parse(QJsonDocument(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("title"), QStringLiteral("X")},
                                                  {QStringLiteral("release_date"), date}})
                            .toJson()),
            QStringLiteral("English"), false);
        QCOMPARE(record.value(ItemKey::movieReleaseYear).toString(), beautified.isEmpty() ? QString() : date.left(4));
        QCOMPARE(record.value(ItemKey::movieFoundStatus).toBool(), true);
    }

    void genreByYear()
    {
        const Json store = json(R"({"resultCount": 4, "results": [
            {"kind": "song", "releaseDate": "2010-01-01T00:00:00Z", "primaryGenreName": "Soundtrack"},
            {"kind": "feature-movie", "releaseDate": "2012-01-01T00:00:00Z", "primaryGenreName": "Drama"},
            {"kind": "feature-movie", "releaseDate": "2010-01-01T00:00:00Z", "primaryGenreName": "Thriller"},
            {"releaseDate": "2010-05-01T00:00:00Z", "primaryGenreName": "Comedy"}]})");
        QCOMPARE(StoreGenre::parseGenre(store, QStringLiteral("2010"), QStringLiteral("Action")).value(ItemKey::movieGenre).toString(),
                 QStringLiteral("Thriller"));
        QCOMPARE(StoreGenre::parseGenre(store, QString(), QStringLiteral("Action")).value(ItemKey::movieGenre).toString(),
                 QStringLiteral("Action"));
        const MovieItem none = StoreGenre::parseGenre(store, QStringLiteral("1950"), QString());
        QCOMPARE(none.value(ItemKey::movieGenre).toString(), QString());
        QCOMPARE(none.value(ItemKey::genreFound).toBool(), false);
    }

    void percentEncoding()
    {
        // A file name is a value: "&" and "=" in it must not start parameters of their own.
        QCOMPARE(TMDB::encodeQueryText(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom%20%26%20Jerry"));
        QCOMPARE(TMDB::encodeQueryText(QStringLiteral("Amélie?=")), QStringLiteral("Am%C3%A9lie%3F%3D"));
        QVERIFY(StoreGenre::genreSearchUrl(QStringLiteral("Fast & Furious")).toString(QUrl::FullyEncoded)
                    .endsWith(QStringLiteral("/search?term=Fast%20%26%20Furious&entity=movie")));
        const QUrl hostile = TMDB(QStringLiteral("k")).searchUrl(QStringLiteral("Heat&api_key=evil"), QStringLiteral("en"));
        QCOMPARE(QUrlQuery(hostile).allQueryItemValues(QStringLiteral("api_key")), QStringList{QStringLiteral("k")});
        QCOMPARE(QUrlQuery(hostile).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
                 QStringLiteral("Heat&api_key=evil"));
        // A poster path keeps its slashes.
        QVERIFY(TMDB::imageUrl(QStringLiteral("w92"), QStringLiteral("/a b.jpg")).toString(QUrl::FullyEncoded)
                    .endsWith(QStringLiteral("/t/p/w92/a%20b.jpg")));
    }

    void readAccessTokensTravelInAHeader()
    {
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJhdWQiOiJ4In0.c2lnbmF0dXJl");
        QVERIFY(TMDB::isReadAccessToken(token));
        QVERIFY(!TMDB::isReadAccessToken(QString::fromLatin1(TmdbStandin::apiKey())));
        const TMDB client(token);
        const QUrl url = client.searchUrl(QStringLiteral("Heat"), QStringLiteral("en"));
        QVERIFY(!QUrlQuery(url).hasQueryItem(QStringLiteral("api_key")));
        const HttpRequest request = client.authorizedRequest(url);
        QVERIFY(request.headers.contains({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()}));
        const QUrl keyed = TMDB(QStringLiteral("abc")).detailsUrl(1, QStringLiteral("en"));
        QCOMPARE(QUrlQuery(keyed).queryItemValue(QStringLiteral("api_key")), QStringLiteral("abc"));
        QVERIFY(!TMDB::loggable(keyed).contains(QStringLiteral("abc")));
    }

    void manualSearchAndPosters()
    {
        QList<MovieItem> candidates;
        bool done = false;
        TMDB().getMovieListForSearchString(QStringLiteral("dark knight"), [&](const QList<MovieItem> &records) {
            candidates = records;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates.at(0).value(ItemKey::movieTitle).toString(), QStringLiteral("The Dark Knight"));
        bool smallPosters = true;
        for (const StandinServer::Request &request : m_server->requests(QStringLiteral("image")))
            smallPosters = smallPosters && request.path.startsWith(QStringLiteral("/t/p/w154/"));
        QVERIFY(smallPosters);

        QList<PosterChoice> posters;
        done = false;
        TMDB().getThumbnailsWithTmdbID(27205, [&](const QList<PosterChoice> &records) {
            posters = records;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(posters.size(), 2); // the English ones
        QCOMPARE(posters.at(0).posterPath, QStringLiteral("/inception.jpg"));
        QCOMPARE(posters.at(0).thumbnail.format(), QByteArray("jpeg"));

        ItemImage image;
        done = false;
        TMDB::getHighResPosterWithPosterPath(QString(), [&](const ItemImage &poster) {
            image = poster;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(image.resourceName(), QStringLiteral("pnf"));
        done = false;
        TMDB::getHighResPosterWithPosterPath(QStringLiteral("/broken.jpg"), [&](const ItemImage &poster) {
            image = poster;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(image.resourceName(), QStringLiteral("pnf"));

        done = false;
        m_server->setFailure(QStringLiteral("search"), StandinServer::Failure::ServerError);
        candidates = {MovieItem()};
        TMDB().getMovieListForSearchString(QStringLiteral("x"), [&](const QList<MovieItem> &records) {
            candidates = records;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(candidates.isEmpty());
    }
};

KINOVELA_TEST_MAIN(TestTmdb)
#include "tst_tmdb.moc"
