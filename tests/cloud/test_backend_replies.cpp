/*
 * Feeds fixed inputs to the functions that read what a backend sends back and what the user
 * configures, and compares the results exactly. Qt Test pairs each slot with the slot of the same
 * name ending in _data: that one fills a table, and the test body runs once for each row, taking
 * its cells with QFETCH. The rows sit on both sides of a rule, so a wrong type, an empty text or a
 * lookalike host shows where reading stops. No server is started, and the only state on disk is a
 * temporary folder made afresh for each configuration row.
 */
#include "cloud/backend_replies.h"
#include "cloud/cloud_config.h"
#include "jwt.h"
#include "test_main.h"

#include <QTemporaryDir>

// Lets addColumn and QFETCH carry an optional text in a table cell. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A token with this payload and a signature nobody checks here.
QString tokenWithPayload(const std::string& payload) {
    // The three parts are joined by dots as in a real token, so a row only has to choose the
    // middle one.
    return QString::fromStdString(qem_backend::base64Url(R"({"alg":"HS256"})") + '.' +
                                  qem_backend::base64Url(payload) + ".c2ln");
}

} // namespace

class TestBackendReplies : public QObject {
    Q_OBJECT
private slots:
    // Unpadded base64url turns the first three payloads, of 15, 16 and 17 bytes, into 20, 22 and
    // 23 characters, so each possible remainder of a division by three is decoded once.
    void userIdIsTheTokensSub_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<QString>>("userId");
        // Payload lengths that need no, one and two "=" of padding.
        QTest::newRow("no padding") << tokenWithPayload(R"({"sub":"abcd1"})")
                                    << std::optional(QStringLiteral("abcd1"));
        QTest::newRow("one =") << tokenWithPayload(R"({"sub":"abcd12"})")
                               << std::optional(QStringLiteral("abcd12"));
        QTest::newRow("two =") << tokenWithPayload(R"({"sub":"abcd123"})")
                               << std::optional(QStringLiteral("abcd123"));
        // The key "k" is never handed to userIdFromToken and "exp" is one second after the epoch,
        // yet the id is expected: reading the id checks neither signature nor expiry.
        QTest::newRow("signed token")
            << QString::fromStdString(qem_backend::signJwt({{"sub", "u-1"}, {"exp", 1}}, "k"))
            << std::optional(QStringLiteral("u-1"));
        QTest::newRow("utf-8") << tokenWithPayload(R"({"sub":"é"})") << std::optional(QStringLiteral("é"));
        QTest::newRow("no sub") << tokenWithPayload(R"({"email":"a@b"})") << std::optional<QString>();
        // A number is not turned into the text "12"; it counts as no id.
        QTest::newRow("sub not text") << tokenWithPayload(R"({"sub":12})") << std::optional<QString>();
        QTest::newRow("payload not json") << tokenWithPayload("sub") << std::optional<QString>();
        // Valid JSON, but a list has no members to look "sub" up in.
        QTest::newRow("payload a list") << tokenWithPayload(R"(["sub"])") << std::optional<QString>();
        // The percent sign is outside the base64url alphabet, so decoding the middle part has to
        // fail without a result.
        QTest::newRow("not base64url") << QStringLiteral("a.%%%.b") << std::optional<QString>();
        QTest::newRow("one part") << QStringLiteral("eyJzdWIiOiJ4In0") << std::optional<QString>();
        // An anonymous key without dots can stand where a token is expected, and must not yield an
        // id.
        QTest::newRow("the key itself") << QStringLiteral("qem-local-anon-key") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }
    void userIdIsTheTokensSub() {
        QFETCH(QString, token);
        QFETCH(std::optional<QString>, userId);
        // Comparing the optionals keeps "no id" apart from an id that is present but empty.
        QCOMPARE(userIdFromToken(token), userId);
    }

    // A plain literal streamed into a row becomes a QString, so the byte array and optional cells
    // have to be built with their exact column type.
    void versionRowIsTheFirstElement_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("message");
        // A typed empty optional, because std::nullopt would not match the type of the url and
        // message columns.
        const std::optional<QString> none;
        // The second element has another "latest", "9", so picking any row but the first would
        // show.
        QTest::newRow("whole row") << jsonBytes(ordered_json::array({{{"platform", "pc"},
                                                                      {"latest", "1.1.0"},
                                                                      {"minimum", "1.0.0"},
                                                                      {"url", "https://qem.example/dl"},
                                                                      {"message", "Nouveau"}},
                                                                     {{"latest", "9"}}}))
                                   << true << "1.1.0"
                                   << "1.0.0" << std::optional(QStringLiteral("https://qem.example/dl"))
                                   << std::optional(QStringLiteral("Nouveau"));
        // A null url and an absent message both read as no value, while an absent minimum reads as
        // empty text.
        QTest::newRow("nulls and absent members")
            << QByteArray(R"([{"latest":"1.0.0","url":null}])") << true << "1.0.0"
            << "" << none << none;
        // A wrong type in "latest" only empties that field and the row still counts as found; a
        // wrong type in "url" or "message" rejects the whole row, as the next two cases show.
        QTest::newRow("latest not text reads empty")
            << QByteArray(R"([{"latest":2,"minimum":"1.0.0"}])") << true << ""
            << "1.0.0" << none << none;
        QTest::newRow("url not text") << QByteArray(R"([{"latest":"1.0.0","url":5}])") << false << ""
                                      << "" << none << none;
        QTest::newRow("message not text")
            << QByteArray(R"([{"latest":"1.0.0","message":{"fr":"x"}}])") << false << ""
            << "" << none << none;
        QTest::newRow("empty list") << QByteArray("[]") << false << ""
                                    << "" << none << none;
        QTest::newRow("object") << QByteArray(R"({"latest":"1.0.0"})") << false << ""
                                << "" << none << none;
        QTest::newRow("row not an object") << QByteArray(R"(["1.0.0"])") << false << ""
                                           << "" << none << none;
    }
    // decodeJson's result is dereferenced at once, so each reply in the table has to be valid
    // JSON; the rows vary only its shape.
    void versionRowIsTheFirstElement() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, found);
        const std::optional<AppVersionInfo> info = parseAppVersion(*decodeJson(reply));
        QCOMPARE(info.has_value(), found);
        // Without a row there is nothing to dereference below, so the remaining cells of such rows
        // are placeholders that are not compared.
        if (!found)
            return;
        QFETCH(QString, latest);
        QFETCH(QString, minimum);
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, message);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(*info, (AppVersionInfo{latest, minimum, url, message}));
    }

    void readableTextOfAnErrorPage_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The status text stands in both the title and the heading but is expected once: the title
        // and the style rules are dropped, and the remaining pieces are joined by single spaces.
        QTest::newRow("proxy page")
            << QByteArray(
                   "<html><head><title>502 Bad Gateway</title><style>h1{x:y}</style></head>\r\n"
                   "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>")
            << "502 Bad Gateway nginx";
        // The decoded "<3" has to survive, so it must not be taken for the start of a tag.
        QTest::newRow("entities") << QByteArray("<p>Rate&nbsp;limit &amp; more &lt;3</p>")
                                  << "Rate limit & more <3";
        QTest::newRow("plain text") << QByteArray("  upstream\n  timed out ") << "upstream timed out";
        QTest::newRow("script dropped")
            << QByteArray("<script>var k = 'x';</script><b>Erreur</b>") << "Erreur";
        // 400 letters come back as the first 300 plus an ellipsis, 301 characters in all.
        QTest::newRow("long text cut") << QByteArray(400, 'a') << QString(300, u'a') + u'…';
    }
    void readableTextOfAnErrorPage() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(readableText(body), text);
    }

    void secretsAreMaskedInTexts() {
        const QString token = QString::fromStdString(qem_backend::signJwt({{"sub", "u"}}, "k"));
        const QString text =
            QStringLiteral("401 {\"key\":\"anon-key-123\",\"echo\":\"%1\",\"other\":\"eyJhbGc.eyJzdWI.\"} pw")
                .arg(token);
        // The token and the shorter text shaped like one are masked although neither is in the
        // list, so they are recognised by form. The two-letter "pw" is listed and still stays as
        // it is.
        const QString masked = withoutSecrets(text, {QStringLiteral("anon-key-123"), QStringLiteral("pw")});
        QCOMPARE(masked, QStringLiteral("401 {\"key\":\"***\",\"echo\":\"***\",\"other\":\"***\"} pw"));
    }

    void baseAddressMustBeHttpsOffThisMachine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://qem.example.com" << true;
        QTest::newRow("https with port and path") << "https://qem.example.com:8443/base" << true;
        QTest::newRow("http localhost") << "http://localhost:54321" << true;
        QTest::newRow("http LOCALHOST") << "http://LOCALHOST:54321" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http 127.8.9.10") << "http://127.8.9.10" << true;
        QTest::newRow("http ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http elsewhere") << "http://qem.example.com" << false;
        QTest::newRow("http 128.0.0.1") << "http://128.0.0.1" << false;
        // A private network address is still another machine, so plain http is refused.
        QTest::newRow("http 10.0.0.1") << "http://10.0.0.1:8080" << false;
        // The host has to match as a whole; beginning with "localhost" is not enough.
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com" << false;
        // What precedes the @ is a user name, and the host actually contacted is qem.example.com.
        QTest::newRow("http user on loopback name") << "http://127.0.0.1@qem.example.com" << false;
        QTest::newRow("ftp") << "ftp://qem.example.com" << false;
        QTest::newRow("no scheme") << "qem.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void baseAddressMustBeHttpsOffThisMachine() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // The result is the reason for refusing, so an empty optional means the address is
        // accepted.
        const std::optional<QString> why = refusedBaseAddress(url);
        QCOMPARE(!why.has_value(), accepted);
        if (why)
            QVERIFY2(!why->contains(QStringLiteral("@")),
                     qPrintable(*why)); // never the user part of the address
    }

    void cloudJsonMembers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("problem");
        QTest::newRow("both") << jsonBytes({{"url", "https://b.example"}, {"anonKey", "k"}})
                              << "https://b.example"
                              << "k" << false;
        // All the slashes at the end go, not only the last one.
        QTest::newRow("trailing slashes")
            << jsonBytes({{"url", "https://b.example///"}, {"anonKey", "k"}}) << "https://b.example"
            << "k" << false;
        QTest::newRow("empty object") << QByteArray("{}") << ""
                                      << "" << false;
        // A member of the wrong type reads as empty without being a problem, and the key beside it
        // is kept.
        QTest::newRow("member not text") << QByteArray(R"({"url":5,"anonKey":"k"})") << ""
                                         << "k" << false;
        QTest::newRow("bad json") << QByteArray("{\"url\":") << ""
                                  << "" << true;
        QTest::newRow("not an object") << jsonBytes(ordered_json::array({"https://b.example"})) << ""
                                       << "" << true;
        // An authority file that cannot be used voids the whole configuration: url and key come
        // back empty although both were given.
        QTest::newRow("missing authority file")
            << jsonBytes({{"url", "https://b.example"}, {"anonKey", "k"}, {"caFile", "absent.pem"}}) << ""
            << "" << true;
        QTest::newRow("authority file not PEM")
            << jsonBytes({{"url", "https://b.example"}, {"anonKey", "k"}, {"caFile", "not-pem.txt"}}) << ""
            << "" << true;
    }
    void cloudJsonMembers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(bool, problem);
        // "absent.pem" is never created in this folder, while "not-pem.txt" is, so the two
        // authority rows fail for different reasons.
        QTemporaryDir folder;
        QFile notPem(folder.filePath(QStringLiteral("not-pem.txt")));
        QVERIFY(notPem.open(QIODevice::WriteOnly) && notPem.write("hello") == 5);
        // Closing writes the buffered bytes out before parseCloudConfig may open the file by its
        // path.
        notPem.close();
        const CloudConfigReading reading = parseCloudConfig(json, folder.path());
        QCOMPARE(reading.problem.has_value(), problem);
        QCOMPARE(reading.config.url, url);
        QCOMPARE(reading.config.anonKey, key);
    }

    // The accepted names hold lower-case letters, digits and underscores. A slash, dot or question
    // mark in a name could change which address a request goes to.
    void procedureNamesCannotNameAnotherPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("report_events") << "report_events" << true;
        QTest::newRow("digits") << "flag_qem_vehicle2" << true;
        QTest::newRow("dot dot") << "../../auth/v1/logout" << false;
        QTest::newRow("query") << "report?x=1" << false;
        QTest::newRow("upper case") << "Report" << false;
        QTest::newRow("empty") << "" << false;
    }
    void procedureNamesCannotNameAnotherPath() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(isProcedureName(name), accepted);
    }
};

QEM_TEST_MAIN(TestBackendReplies)
#include "test_backend_replies.moc"
