/*
 * Turns REST calls into coroutines that end in an ApiResponse envelope, for failures as well as
 * for replies. A call passes from request(), which lets equal GETs share one exchange, through
 * perform() and run(), which renews the token or retries, to transmit(), which sends it; finish()
 * then parses the reply or words the error. The calls share the current token, the account epoch
 * and at most one pending renewal. Since the client can be destroyed or disposed during a wait,
 * the coroutines that go on to use its members check a QPointer or the disposed flag after
 * resuming.
 */
#include "core/services/api/api_client.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/services/api/token_storage.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"

#include <QFuture>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr QStringView kApiClientArea = u"API";
constexpr QByteArrayView kJsonContentType = "application/json";
// Counts the retries after the first attempt, so a call that keeps failing is tried four times at
// most.
constexpr int kMaxRetries = 3;
// A request reaches the server at most this often, counting what the network layer re-sends by
// itself into a dropped connection.
constexpr int kMaxSends = 4;
// The wait grows by one step per attempt: 500 ms, 1000 ms, then 1500 ms.
constexpr Millis kRetryDelayStep = 500ms;
constexpr int kUnauthorized = 401;
constexpr int kFirstClientErrorStatus = 400;
constexpr int kFirstServerErrorStatus = 500;
constexpr int kRequestTimeoutStatus = 408;
constexpr int kTooManyRequestsStatus = 429;
constexpr int kForbiddenStatus = 403;
constexpr int kNotFoundStatus = 404;
constexpr int kRefreshSuccessStatus = 200;
// Marks failures worded on this side; a negative code cannot be mistaken for an HTTP status or for
// the success code 0.
constexpr qint64 kApiClientClientFailureCode = -1;
constexpr qint64 kRealNameRequiredCode = 40301;
constexpr qint64 kFriendshipRequiredCode = 40302;
// Reply bodies from this size on are parsed on a worker thread.
constexpr qsizetype kLargeReplyBytes = 256 * 1024;

const QString kRefreshPath = u"/auth/refresh"_s;
const QString kApiClientLoginPath = u"/auth/login"_s;

ApiResponse<Json> apiClientClientFailure(const QString &key)
{
    return ApiResponse<Json>::failure(kApiClientClientFailureCode, nimbrel::tr(key));
}

QString queryValueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? u"true"_s : u"false"_s;
    }
    return value.toString();
}

// Lists repeat their key and null values are left out: ids = [1, 2], on = true and a null name
// give "ids=1&ids=2&on=true" when the query iterates in that order. Keys and values are
// percent-encoded one by one, so an "&" or "=" inside a value cannot split a pair.
QString encodeQuery(const ApiQuery &query)
{
    QStringList pairs;
    const auto add = [&pairs](const QString &key, const QVariant &value) {
        if (value.isNull()) {
            return;
        }
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                         QUrl::toPercentEncoding(queryValueText(value))));
    };
    for (const auto &[key, value] : query) {
        if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
            for (const QVariant &item : value.toList()) {
                add(key, item);
            }
        } else {
            add(key, value);
        }
    }
    return pairs.join(u'&');
}

// The new token of a refresh reply: status 200, {"code": 0, "data": {"token": "<non-empty>"}}.
std::optional<QString> extractToken(const HttpOutcome &reply)
{
    if (!reply.ok() || reply.status != kRefreshSuccessStatus) {
        return std::nullopt;
    }
    const std::optional<Json> body = parseJson(reply.body);
    if (!body || !body->is_object()) {
        return std::nullopt;
    }
    const auto code = body->find("code");
    // The type is checked before the value is read, so a code sent as the string "0" counts as a
    // failed renewal.
    if (code == body->end() || !code->is_number_integer() || code->get<qint64>() != 0) {
        return std::nullopt;
    }
    const auto data = body->find("data");
    if (data == body->end() || !data->is_object()) {
        return std::nullopt;
    }
    const auto token = data->find("token");
    if (token == data->end() || !token->is_string() || token->get_ref<const std::string &>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(token->get<std::string>());
}

bool isUnauthorized(const HttpOutcome &outcome)
{
    return outcome.failure == TransportFailure::BadResponse && outcome.status == kUnauthorized;
}

// The status is judged first: with a 4xx other than 408 or 429 the server has refused the request,
// and sending it again is pointless whatever the transport reported. After that only the listed
// transport failures qualify; a 500 reported as BadResponse ends in the default branch and is not
// retried.
bool shouldRetryOnError(const HttpOutcome &outcome)
{
    if (outcome.failure == TransportFailure::Cancelled) {
        return false;
    }
    if (outcome.status >= kFirstClientErrorStatus && outcome.status < kFirstServerErrorStatus &&
        outcome.status != kRequestTimeoutStatus && outcome.status != kTooManyRequestsStatus) {
        return false;
    }
    switch (outcome.failure) {
    case TransportFailure::ConnectionTimeout:
    case TransportFailure::SendTimeout:
    case TransportFailure::ReceiveTimeout:
    case TransportFailure::ConnectionError:
    case TransportFailure::Unclassified:
        return true;
    default:
        return false;
    }
}

HttpOutcome cancelledOutcome()
{
    return HttpOutcome{TransportFailure::Cancelled, 0, {}, u"cancelled (the client is gone)"_s, false};
}

} // namespace

// One request with everything needed to send it again; run() copies it for each re-send and
// changes only the counters or the renewal flag. The token is deliberately not part of it, because
// transmit() reads the current one.
struct ApiClient::Call {
    QByteArray verb;
    QString path;
    QUrl url;
    std::optional<QByteArray> body;
    // Kept as a description and not as a built multipart, since each send builds its own body from
    // it.
    std::optional<MultipartForm> form;
    HttpTimeouts timeouts;
    int retryCount = 0;
    int sends = 0;            // how often it went out so far, the network layer's own re-sends included
    bool refreshed = false;   // one renewal per call
    quint64 accountEpoch = 0; // the sign-in it was made for; it is never sent for another
};

// Renewals have their own network manager and go straight to sendHttp, so a refused renewal can
// never start another renewal or a retry. Both managers are children of the client and die with
// it.
ApiClient::ApiClient(ApiClientOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_baseUrl(ApiConfig::apiBaseUrl())
    , m_client(new QNetworkAccessManager(this))
    , m_refreshClient(new QNetworkAccessManager(this))
{
    for (QNetworkAccessManager *nam : {m_client, m_refreshClient}) {
        // A redirect never carries the bearer token to another origin.
        nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    log(kApiClientArea, u"Initializing with baseUrl: "_s + m_baseUrl);
}

ApiClient::~ApiClient()
{
    // Runs while the members still exist, so waiting callers get an answer and open replies are
    // aborted before the managers are destroyed.
    dispose();
}

// Sets, replaces or, with no value, forgets the token. Going from none to A leaves the epoch
// alone, A to B raises it by one, B to none raises it again, and setting the same token twice
// changes nothing.
void ApiClient::setToken(std::optional<QString> token)
{
    // The account's token goes or is replaced: what is still in flight carries it and is answered
    // for that account alone (no renewal, re-send or sign-out from it, no later GET joining it).
    // Requests made without a token belong to no account and carry on across a first sign-in.
    if (m_token && token != m_token) {
        ++m_accountEpoch;
    }
    m_token = std::move(token);
}

ApiClient::Call ApiClient::makeCall(QByteArray verb, const QString &path, const ApiQuery &query) const
{
    Call call;
    call.verb = std::move(verb);
    call.path = path;
    // Base and path are joined with a slash if the path lacks one: "user/me" and "/user/me" give
    // the same address. The path is not escaped here.
    QString address = m_baseUrl + (path.startsWith(u'/') ? path : u'/' + path);
    if (const QString encoded = encodeQuery(query); !encoded.isEmpty()) {
        address += u'?' + encoded;
    }
    // The query is already percent-encoded, so the address is read as encoded text; encoding it
    // again would turn "%20" into "%2520".
    call.url = QUrl::fromEncoded(address.toUtf8());
    call.timeouts = m_options.timeouts;
    // Ties the call to the account signed in at this moment; run() compares it with the current
    // epoch before each send and again after the waits.
    call.accountEpoch = m_accountEpoch;
    return call;
}

QCoro::Task<ApiResponse<Json>> ApiClient::get(QString path, ApiQuery query)
{
    return request(makeCall("GET", path, query));
}

QCoro::Task<ApiResponse<Json>> ApiClient::post(QString path, std::optional<Json> data)
{
    Call call = makeCall("POST", path);
    // Without data the request goes out with no body at all, which differs from sending a JSON
    // null.
    if (data) {
        call.body = dumpJson(*data);
    }
    return request(std::move(call));
}

QCoro::Task<ApiResponse<Json>> ApiClient::put(QString path, Json data)
{
    Call call = makeCall("PUT", path);
    call.body = dumpJson(data);
    return request(std::move(call));
}

QCoro::Task<ApiResponse<Json>> ApiClient::del(QString path)
{
    return request(makeCall("DELETE", path));
}

QCoro::Task<ApiResponse<Json>> ApiClient::upload(QString path, MultipartForm form)
{
    Call call = makeCall("POST", path);
    call.timeouts.send = m_options.uploadSendTimeout;
    // A form whose file cannot be read is refused here, before anything is sent.
    QString error;
    // A disposed client skips the check and lets request() give the answer for that case.
    if (!m_disposed) {
        // This multipart only proves that the form can be built and is dropped at once; transmit()
        // builds the one that is sent.
        if (std::unique_ptr<QHttpMultiPart> probe{form.build(&error)}; !probe) {
            logUnexpected(u"UPLOAD", path, error);
            co_return unknownError();
        }
    }
    call.form = std::move(form);
    auto requestTask = request(std::move(call));
    co_return co_await requestTask;
}

// The entry point of all verbs. The first GET for an address performs the exchange and the others
// wait for its result, while other verbs always perform their own, as two equal POSTs may both be
// meant.
QCoro::Task<ApiResponse<Json>> ApiClient::request(Call call)
{
    if (m_disposed) {
        co_return apiClientClientFailure(u"sv_client_disposed"_s);
    }
    CallResult result;
    if (call.verb == "GET") {
        const QString address = u"GET:"_s + call.url.toString(QUrl::FullyEncoded);
        // The epoch is part of the key, so a GET made after a change of account does not join one
        // still running for the previous account.
        const QString key = QString::number(call.accountEpoch) + u' ' + address;
        if (const auto it = m_sharedGets.constFind(key); it != m_sharedGets.cend()) {
            log(kApiClientArea, u"Request dedup: waiting for "_s + address);
            result = co_await it->result;
        } else {
            const SharedGet entry{++m_nextSharedGetId, {}};
            // Entered before the first suspension, so a second GET started while this one runs
            // finds it.
            m_sharedGets.insert(key, entry);
            const QPointer<ApiClient> self(this);
            auto performTask = perform(std::move(call));
            result = co_await performTask;
            // Out of the table before the waiters run, so a GET they start is a new call.
            if (self) {
                // The id makes sure that only this call's own entry is removed, not another one
                // under the same key. The entry may be gone already, because dispose() empties the
                // table.
                if (const auto it = m_sharedGets.constFind(key);
                    it != m_sharedGets.cend() && it->id == entry.id) {
                    m_sharedGets.erase(it);
                }
            }
            // This copy shares its state with the one the waiters hold. It is completed even when
            // the client is gone, or they would wait forever.
            PendingResult<CallResult> shared = entry.result;
            shared.complete(result);
        }
    } else {
        auto performTask2 = perform(std::move(call));
        result = co_await performTask2;
    }
    // Each caller of a shared GET reports the code itself, so the hook runs once per caller. Codes
    // found in the body of a failing status are not reported.
    if (result.fromSuccessReply) {
        notifyBusinessCode(result.envelope);
    }
    co_return result.envelope;
}

QCoro::Task<ApiClient::CallResult> ApiClient::perform(Call call)
{
    // Both values are taken before the call is moved into run(); an upload is logged as UPLOAD
    // although it travels as a POST.
    const QString verb = call.form ? u"UPLOAD"_s : QString::fromLatin1(call.verb);
    const QString path = call.path;
    auto runTask = run(std::move(call));
    HttpOutcome outcome = co_await runTask;
    auto finishTask = finish(std::move(outcome), verb, path);
    co_return co_await finishTask;
}

// Sends the call and decides what a failure leads to: a 401 may renew the token and re-send once,
// a transport failure may wait and re-send, and anything else is returned as it is. Re-sends go
// through resend() back into this method, so the checks apply again to each of them; the counters
// and the flag carried in the copied call end the recursion.
QCoro::Task<HttpOutcome> ApiClient::run(Call call)
{
    // A request of an account that has since ended goes out no more, not even with the next
    // account's token.
    if (call.accountEpoch != m_accountEpoch) {
        co_return cancelledOutcome();
    }
    const QPointer<ApiClient> self(this);
    // Remembered before the wait, because by the time a 401 arrives m_token may already hold a
    // renewed token. Comparing the two shows whether this request was sent with the old one.
    const std::optional<QString> sentToken = m_token;
    auto transmitTask = transmit(call);
    const HttpOutcome outcome = co_await transmitTask;
    if (!self) {
        co_return cancelledOutcome();
    }
    // Added before the call is copied for a re-send, so the total carries through the whole chain.
    call.sends += outcome.sends;
    if (outcome.ok()) {
        co_return outcome;
    }
    log(kApiClientArea, u"Error: %1 URL: %2"_s.arg(outcome.error, call.url.toString()));
    // The answer of an ended account's request is its own: it renews, re-sends and ends nothing.
    if (call.accountEpoch != m_accountEpoch) {
        co_return outcome;
    }

    if (shouldRefreshToken(outcome, call)) {
        // A renewal that ended after this request left gave the token already; no second one.
        std::optional<QString> renewed = m_token;
        // Two requests sent with token A both get a 401: the first renews it to B, and the second,
        // finding B here, skips the renewal and re-sends with B. If the renewal is still running,
        // refreshTokenWithLock() joins it.
        if (m_token == sentToken) {
            auto refreshTokenWithLockTask = refreshTokenWithLock();
            renewed = co_await refreshTokenWithLockTask;
        }
        if (!self) {
            co_return cancelledOutcome();
        }
        // The user may have signed out or switched account while the renewal ran, so the epoch is
        // checked again before anything is re-sent.
        if (call.accountEpoch != m_accountEpoch) {
            co_return outcome;
        }
        if (!renewed) {
            triggerLogout(sentToken);
            co_return outcome;
        }
        Call again = call;
        // Keeps a second 401 from starting another renewal, which could otherwise go on without
        // end.
        again.refreshed = true;
        auto resendTask = resend(std::move(again));
        const HttpOutcome retried = co_await resendTask;
        if (!self) {
            co_return cancelledOutcome();
        }
        // Only a renewed token refused again ends the session; any other failure is the answer.
        if (isUnauthorized(retried)) {
            triggerLogout(renewed);
        }
        co_return retried;
    }

    // Both limits must hold. With one send per attempt, three retries make four sends; if the
    // network layer already sent the first attempt twice, the totals run 2, 3, 4 and only two
    // retries follow.
    if (shouldRetryOnError(outcome) && call.retryCount < kMaxRetries && call.sends < kMaxSends) {
        const int attempt = call.retryCount + 1;
        log(kApiClientArea,
            u"Retrying request (attempt %1/%2): %3"_s.arg(attempt).arg(kMaxRetries).arg(call.path));
        auto delayTask = ownedDelay(kRetryDelayStep * attempt, this);
        co_await delayTask;
        if (!self) {
            co_return cancelledOutcome();
        }
        // The client may have been disposed during the delay; the failure already in hand is then
        // the answer.
        if (m_disposed) {
            co_return outcome;
        }
        Call again = call;
        again.retryCount = attempt;
        auto resendTask2 = resend(std::move(again));
        const HttpOutcome retried = co_await resendTask2;
        if (!self) {
            co_return cancelledOutcome();
        }
        if (retried.ok()) {
            co_return retried;
        }
    }
    // After failed re-sends the caller sees the first attempt's failure.
    co_return outcome;
}

QCoro::Task<HttpOutcome> ApiClient::resend(Call call)
{
    const QPointer<ApiClient> self(this);
    auto runTask = run(std::move(call));
    HttpOutcome retried = co_await runTask;
    if (self && !retried.ok()) {
        log(kApiClientArea, u"Retry failed: "_s + retried.error);
    }
    co_return retried;
}

// Sends the call once, without retry or renewal. The reference stays valid across the wait because
// run() holds the call in its own coroutine frame until this task ends.
QCoro::Task<HttpOutcome> ApiClient::transmit(const Call &call)
{
    if (m_disposed) {
        co_return cancelledOutcome();
    }
    QNetworkRequest request(call.url);
    HttpBody body;
    if (call.form) {
        QString error;
        QHttpMultiPart *multipart = call.form->build(&error);
        if (!multipart) {
            co_return HttpOutcome{TransportFailure::Unclassified, 0, {}, error, false};
        }
        body = multipart;
    } else {
        // Set only for calls without a form: for a multipart body Qt writes the content type
        // itself, with the boundary the server needs to split the parts.
        request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType.toByteArray());
        if (call.body) {
            body = *call.body;
        }
    }
    // Read at the time of sending, which is how a re-send after a renewal carries the new token
    // without any change to the call.
    if (m_token) {
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    }
    log(kApiClientArea, u"%1 %2"_s.arg(QString::fromLatin1(call.verb), call.url.toString()));

    const QPointer<ApiClient> self(this);
    auto sendHttpTask =
        sendHttp(*m_client, request, call.verb, std::move(body), call.timeouts, m_options.maxReplyBytes);
    HttpOutcome outcome = co_await sendHttpTask;
    if (self && outcome.ok()) {
        log(kApiClientArea, u"Response: %1 %2"_s.arg(outcome.status).arg(call.path));
    }
    co_return outcome;
}

// A 401 leads to a renewal only if there is a token to renew and this call has not used its one
// renewal. Login and refresh calls are left out by substring, so a path such as "/auth/login/sms"
// is excluded as well.
bool ApiClient::shouldRefreshToken(const HttpOutcome &outcome, const Call &call) const
{
    return isUnauthorized(outcome) && m_token && !call.refreshed && !call.path.contains(kRefreshPath) &&
           !call.path.contains(kApiClientLoginPath);
}

// Renews the token with at most one request at a time: the first caller sends it and later ones
// wait for the same result. Returns the new token, or none if the renewal failed or the session
// changed meanwhile.
QCoro::Task<std::optional<QString>> ApiClient::refreshTokenWithLock()
{
    if (m_pendingRefresh) {
        log(kApiClientArea, u"Waiting for existing token refresh..."_s);
        // A copy is awaited, since m_pendingRefresh can be reset while this caller waits.
        const PendingResult<std::optional<QString>> running = *m_pendingRefresh;
        co_return co_await running;
    }
    if (!m_token || m_disposed) {
        log(kApiClientArea, u"Cannot refresh: token is null or disposed"_s);
        co_return std::nullopt;
    }
    PendingResult<std::optional<QString>> pending;
    // Published before the first wait, so callers arriving during the request find it and do not
    // start their own.
    m_pendingRefresh = pending;
    const QString oldToken = *m_token;
    log(kApiClientArea, u"Refreshing the session token"_s);

    QNetworkRequest request(QUrl(m_baseUrl + kRefreshPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType.toByteArray());
    request.setRawHeader("Authorization", "Bearer " + oldToken.toUtf8());
    const QPointer<ApiClient> self(this);
    auto sendHttpTask =
        sendHttp(*m_refreshClient, request, "POST", {}, m_options.refreshTimeouts, m_options.maxReplyBytes);
    const HttpOutcome reply = co_await sendHttpTask;
    if (!self) {
        // Other callers may still be waiting on this result, so it is completed even though the
        // client no longer exists.
        pending.complete(std::nullopt);
        co_return std::nullopt;
    }
    if (reply.status > 0) {
        log(kApiClientArea, u"Refresh response status: %1"_s.arg(reply.status));
    }
    std::optional<QString> renewed;
    if (!reply.ok()) {
        log(kApiClientArea, u"Token refresh error: "_s + reply.error);
    } else if (renewed = extractToken(reply); !renewed) {
        log(kApiClientArea, u"Token refresh failed: could not extract token from response"_s);
    }
    // A session that ended or changed while the renewal ran is not brought back by its answer.
    if (renewed && (m_disposed || m_token != oldToken)) {
        log(kApiClientArea, u"Token refresh ignored: the session changed meanwhile"_s);
        renewed.reset();
    }
    if (renewed) {
        // Assigned directly and not through setToken(), which would raise the epoch and make the
        // requests waiting for this renewal look like those of an ended account.
        m_token = renewed;
        const QString saved = *renewed;
        QCoro::Task<> saving = TokenStorage::saveToken(saved);
        co_await saving;
        log(kApiClientArea, u"Token refresh succeeded"_s);
        // The client may have been destroyed while the token was being saved, so the signal needs
        // a fresh check.
        if (self) {
            Q_EMIT tokenRenewed(saved);
        }
    }
    // Cleared before the waiters resume, so one that needs a further renewal starts a new one and
    // does not join this finished one. The comparison leaves the field alone if it no longer holds
    // this renewal.
    if (self && m_pendingRefresh == pending) {
        m_pendingRefresh.reset();
    }
    pending.complete(renewed);
    co_return renewed;
}

// The result is dropped on purpose: a failed early renewal does not sign the user out, and the
// next 401 decides that.
QCoro::Task<> ApiClient::refreshTokenProactively()
{
    if (m_token && !m_disposed) {
        auto refreshTokenWithLockTask = refreshTokenWithLock();
        co_await refreshTokenWithLockTask;
    }
}

void ApiClient::triggerLogout(const std::optional<QString> &expiredToken)
{
    // Once per session: requests that failed with a token already forgotten or replaced end nothing.
    if (m_disposed || !m_token || m_token != expiredToken) {
        return;
    }
    log(kApiClientArea, u"Token expired, triggering logout"_s);
    // Forgotten before the callback runs, so further 401 answers with the same token stop at the
    // check above and the callback is not called twice.
    m_token.reset();
    spawn(kApiClientArea, TokenStorage::clear());
    // A copy is called, because the handler may dispose the client, which clears onTokenExpired
    // while it is still running.
    if (const std::function<void()> callback = onTokenExpired) {
        callback();
    }
}

// Ends the client's work for good; calling it again does nothing. Waiting callers are answered
// first, then the open replies are aborted.
void ApiClient::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before anything is completed or aborted, since coroutines resumed by those steps must
    // already see it and send nothing new.
    m_disposed = true;
    onTokenExpired = nullptr;
    if (m_pendingRefresh) {
        PendingResult<std::optional<QString>> running = *std::exchange(m_pendingRefresh, std::nullopt);
        running.complete(std::nullopt);
    }
    // The table is moved out first, so callers resumed inside the loop cannot change the container
    // being iterated.
    const QHash<QString, SharedGet> shared = std::exchange(m_sharedGets, {});
    for (SharedGet entry : shared) {
        entry.result.complete(CallResult{apiClientClientFailure(u"sv_request_cancelled"_s), false});
    }
    // Collected as guarded pointers before the first abort: abort() emits finished() at once, and
    // handlers of that signal may delete replies while the list is being walked.
    QList<QPointer<QNetworkReply>> inFlight;
    for (QNetworkAccessManager *nam : {m_client, m_refreshClient}) {
        for (QNetworkReply *reply : nam->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
            inFlight.append(reply);
        }
    }
    for (const QPointer<QNetworkReply> &reply : inFlight) {
        if (reply && !reply->isFinished()) {
            reply->abort();
        }
    }
}

QCoro::Task<ApiClient::CallResult> ApiClient::finish(HttpOutcome outcome, QString verb, QString path)
{
    if (!outcome.ok()) {
        co_return CallResult{handleError(outcome), false};
    }
    std::optional<Json> parsed;
    if (outcome.body.size() < kLargeReplyBytes) {
        parsed = parseJson(outcome.body);
    } else {
        // The body is moved into the job, which then owns its bytes, and the calling thread stays
        // free while a large reply is parsed. A reply of 262143 bytes is still parsed in place;
        // one of 262144 comes here.
        auto job = QtConcurrent::run([body = std::move(outcome.body)] { return parseJson(body); });
        parsed = co_await job;
    }
    co_return CallResult{envelopeFromParsed(parsed, verb, path), true};
}

ApiResponse<Json> ApiClient::envelopeFromBody(const QByteArray &body, QStringView verb, const QString &path)
{
    return envelopeFromParsed(parseJson(body), verb, path);
}

// Text that is not a JSON object gives the invalid-format failure; an object that is not a proper
// envelope is logged with its reason and gives the unknown-error failure.
ApiResponse<Json> ApiClient::envelopeFromParsed(const std::optional<Json> &parsed, QStringView verb,
                                                const QString &path)
{
    if (!parsed || !parsed->is_object()) {
        return apiClientClientFailure(u"sv_invalid_response_format"_s);
    }
    QString error;
    if (std::optional<ApiResponse<Json>> envelope = envelopeFromJson(*parsed, &error)) {
        return std::move(*envelope);
    }
    logUnexpected(verb, path, error);
    return unknownError();
}

// Gives each transport failure a translated message under the code -1. Only BadResponse keeps a
// code from the server, since there an HTTP answer arrived.
ApiResponse<Json> ApiClient::handleError(const HttpOutcome &outcome)
{
    switch (outcome.failure) {
    case TransportFailure::ConnectionTimeout:
        return apiClientClientFailure(u"sv_connect_timeout_check_network"_s);
    case TransportFailure::SendTimeout:
        return apiClientClientFailure(u"sv_send_timeout_check_network"_s);
    case TransportFailure::ReceiveTimeout:
        return apiClientClientFailure(u"sv_server_response_timeout"_s);
    case TransportFailure::BadCertificate:
        return apiClientClientFailure(u"sv_certificate_failed"_s);
    case TransportFailure::ConnectionError:
        return apiClientClientFailure(u"sv_network_failed_check_settings"_s);
    case TransportFailure::Cancelled:
        return apiClientClientFailure(u"sv_request_cancelled"_s);
    case TransportFailure::BadResponse:
        return handleBadResponse(outcome);
    case TransportFailure::ReplyTooLarge:
        return apiClientClientFailure(u"sv_invalid_response_format"_s);
    case TransportFailure::Unclassified:
        return apiClientClientFailure(outcome.socketFailure ? u"sv_cannot_connect_server"_s
                                                            : u"sv_network_error_retry_later"_s);
    case TransportFailure::None:
        break;
    }
    return apiClientClientFailure(u"unknown_error"_s);
}

// Prefers the server's own words over a general text. Status 403 with code 40302 in the body
// yields 40302, while status 403 with code 0 yields 403.
ApiResponse<Json> ApiClient::handleBadResponse(const HttpOutcome &outcome)
{
    const std::optional<Json> body = parseJson(outcome.body);
    if (body && body->is_object()) {
        const auto message = body->find("message");
        const auto code = body->find("code");
        // A failing status never reads as success: a code of 0 (or none) gives way to the status.
        const bool hasCode = code != body->end() && code->is_number_integer() && code->get<qint64>() != 0;
        return ApiResponse<Json>::failure(hasCode ? code->get<qint64>() : outcome.status,
                                          message != body->end() && message->is_string()
                                              ? QString::fromStdString(message->get<std::string>())
                                              : nimbrel::tr(u"server_error"_s));
    }
    // Without a JSON object in the body the status alone picks the text: 404 has its own, 502
    // falls under the busy-server one and 409 under the general failure.
    QString key;
    switch (outcome.status) {
    case kUnauthorized:
        key = u"session_expired"_s;
        break;
    case kForbiddenStatus:
        key = u"sv_no_permission"_s;
        break;
    case kNotFoundStatus:
        key = u"sv_resource_not_found"_s;
        break;
    default:
        key = outcome.status >= kFirstServerErrorStatus ? u"sv_server_busy_retry_later"_s
                                                        : u"sv_request_failed"_s;
        break;
    }
    return ApiResponse<Json>::failure(outcome.status, nimbrel::tr(key));
}

// Passes two particular codes to the hook together with the server's message; other codes, or a
// missing hook, do nothing. The envelope still reaches the caller unchanged.
void ApiClient::notifyBusinessCode(const ApiResponse<Json> &envelope) const
{
    if (!m_refusalHook) {
        return;
    }
    if (envelope.code == kRealNameRequiredCode) {
        m_refusalHook(BusinessRefusal::RealNameRequired, envelope.message);
    } else if (envelope.code == kFriendshipRequiredCode) {
        m_refusalHook(BusinessRefusal::FriendshipRequired, envelope.message);
    }
}

void ApiClient::logUnexpected(QStringView verb, const QString &path, const QString &error)
{
    log(kApiClientArea, u"Unexpected error in %1 %2: %3"_s.arg(verb, path, error));
}

ApiResponse<Json> ApiClient::unknownError()
{
    return apiClientClientFailure(u"sv_unknown_error_occurred"_s);
}

} // namespace nimbrel
