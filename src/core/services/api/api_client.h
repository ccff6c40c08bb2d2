#pragma once

// The one road to the server. Every call answers an ApiResponse envelope and never throws:
//
//   ApiClient &api = ref.read(apiClientProvider);
//   const ApiResponse<Json> chats = co_await api.get(u"/chat/list"_s, {{u"page"_s, 1}});
//   const ApiResponse<User> me = co_await api.get<User>(u"/user/me"_s, {}, &User::fromJson);
//   co_await api.post(u"/message/send"_s, body);
//
// Around each request it adds the bearer token, shares identical GETs in flight (the whole call,
// refresh and re-sends included: every caller gets the same envelope), renews an expired token
// once for all requests that meet HTTP 401 together (at most one renewal and one re-send per
// call), re-sends after transport failures (500, 1000 and 1500 ms; never after a reply with a
// failing status, never after a cancellation) and maps every failure to a code and a localised
// message. When a token cannot be renewed, it forgets the token, clears the credential store and
// calls onTokenExpired.
//
// Ids placed in a path go through apiPath() (api_path.h). After dispose() every call answers
// code -1 at once.

#include "core/services/api/api_response.h"
#include "core/services/api/http_exchange.h"
#include "core/services/api/multipart_form.h"
#include "core/state/provider.h"
#include "core/state/ref.h"
#include "core/utils/pending_result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace nimbrel {

// Query values in the order given. Texts, numbers and booleans ("true"/"false") are written as
// text; a list repeats its key for each item; a null value is left out.
using ApiQuery = QList<std::pair<QString, QVariant>>;

struct ApiClientOptions {
    HttpTimeouts timeouts{std::chrono::seconds{30}, std::chrono::seconds{60}, std::chrono::seconds{30}};
    HttpTimeouts refreshTimeouts{std::chrono::seconds{30}, std::nullopt, std::chrono::seconds{30}};
    Millis uploadSendTimeout = std::chrono::seconds{300};
    // The largest reply body read; a longer one fails as an invalid response, unparsed. The largest
    // legitimate page (a full page of messages with long texts and quotes) stays well below it.
    qint64 maxReplyBytes = 8 * 1024 * 1024;
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(ApiClientOptions options = {}, QObject *parent = nullptr);
    ~ApiClient() override;

    // The bearer token; none at construction. The sign-in state sets and clears it.
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token);

    // Called when the token could not be renewed (the session has ended).
    std::function<void()> onTokenExpired;

    // Business codes in a reply with a success status that only the application can answer:
    // 40301 (real-name verification needed) and 40302 (friendship needed). The one hook is installed
    // by the session root and hears them with the reply's message; the envelope still reaches its
    // caller unchanged. An empty function removes it.
    enum class BusinessRefusal { RealNameRequired, FriendshipRequired };
    using RefusalHook = std::function<void(BusinessRefusal refusal, const std::optional<QString> &message)>;
    void setRefusalHook(RefusalHook hook) { m_refusalHook = std::move(hook); }

    QCoro::Task<ApiResponse<Json>> get(QString path, ApiQuery query = {});
    QCoro::Task<ApiResponse<Json>> post(QString path, std::optional<Json> data = std::nullopt);
    QCoro::Task<ApiResponse<Json>> put(QString path, Json data);
    QCoro::Task<ApiResponse<Json>> del(QString path);
    QCoro::Task<ApiResponse<Json>> upload(QString path, MultipartForm form);

    // The same calls with "data" read into a payload.
    template <typename T>
    QCoro::Task<ApiResponse<T>> get(QString path, ApiQuery query, PayloadReader<T> reader)
    {
        auto getTask = get(path, std::move(query));
        co_return typed(co_await getTask, reader, "GET", path);
    }
    template <typename T>
    QCoro::Task<ApiResponse<T>> post(QString path, std::optional<Json> data, PayloadReader<T> reader)
    {
        auto postTask = post(path, std::move(data));
        co_return typed(co_await postTask, reader, "POST", path);
    }
    template <typename T> QCoro::Task<ApiResponse<T>> put(QString path, Json data, PayloadReader<T> reader)
    {
        auto putTask = put(path, std::move(data));
        co_return typed(co_await putTask, reader, "PUT", path);
    }

    // Renews the token once (joining a renewal already running). A failure leaves the token as it
    // was and ends no session.
    QCoro::Task<> refreshTokenProactively();

    // Ends the client: a running renewal gives no token, shared GETs answer as cancelled, requests
    // in flight are aborted, onTokenExpired is cleared; every later call answers code -1 with
    // "sv_client_disposed" without sending anything.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The envelope of a reply body: code -1 with "sv_invalid_response_format" when the body is not a
    // JSON object, code -1 with "sv_unknown_error_occurred" when the envelope cannot be read.
    static ApiResponse<Json> envelopeFromBody(const QByteArray &body, QStringView verb, const QString &path);

Q_SIGNALS:
    // A renewal replaced the token (and the credential store holds the new one).
    void tokenRenewed(const QString &token);

private:
    struct Call;
    struct CallResult {
        ApiResponse<Json> envelope;
        bool fromSuccessReply = false; // the business-code callbacks look only at these
    };
    struct SharedGet {
        quint64 id = 0;
        PendingResult<CallResult> result;
    };

    QCoro::Task<ApiResponse<Json>> request(Call call);
    QCoro::Task<CallResult> perform(Call call);
    QCoro::Task<HttpOutcome> run(Call call);
    QCoro::Task<HttpOutcome> resend(Call call);
    QCoro::Task<HttpOutcome> transmit(const Call &call);
    QCoro::Task<std::optional<QString>> refreshTokenWithLock();
    bool shouldRefreshToken(const HttpOutcome &outcome, const Call &call) const;
    void triggerLogout(const std::optional<QString> &expiredToken);
    Call makeCall(QByteArray verb, const QString &path, const ApiQuery &query = {}) const;

    static QCoro::Task<CallResult> finish(HttpOutcome outcome, QString verb, QString path);
    static ApiResponse<Json> envelopeFromParsed(const std::optional<Json> &parsed, QStringView verb,
                                                const QString &path);
    static ApiResponse<Json> handleError(const HttpOutcome &outcome);
    static ApiResponse<Json> handleBadResponse(const HttpOutcome &outcome);
    void notifyBusinessCode(const ApiResponse<Json> &envelope) const;
    static void logUnexpected(QStringView verb, const QString &path, const QString &error);

    template <typename T>
    static ApiResponse<T> typed(const ApiResponse<Json> &raw, const PayloadReader<T> &reader,
                                const char *verb, const QString &path)
    {
        if (auto out = readPayload(raw, reader)) {
            return std::move(*out);
        }
        logUnexpected(QString::fromLatin1(verb), path,
                      QStringLiteral("the payload reader rejected \"data\""));
        return unknownError().withoutData<T>();
    }
    static ApiResponse<Json> unknownError();

    ApiClientOptions m_options;
    QString m_baseUrl;
    QNetworkAccessManager *m_client;
    QNetworkAccessManager *m_refreshClient;
    std::optional<QString> m_token;
    std::optional<PendingResult<std::optional<QString>>> m_pendingRefresh;
    // Shared GETs by account and address; the account part changes with every new token set from
    // outside (a renewal keeps it).
    QHash<QString, SharedGet> m_sharedGets;
    quint64 m_accountEpoch = 0;
    quint64 m_nextSharedGetId = 0;
    bool m_disposed = false;
    RefusalHook m_refusalHook;
};

// The one shared client of the application, disposed with the container.
inline const Provider<ApiClient> apiClientProvider(
    [](Ref &ref) {
        auto client = std::make_unique<ApiClient>();
        ref.onDispose([raw = client.get()] { raw->dispose(); });
        return client;
    },
    "apiClient");

} // namespace nimbrel
