#include "analysis/analysis_thread.h"

#include <exception>

#include "analysis/field_database.h"
#include "analysis/field_scan.h"

namespace kivo {

void PostAnalyzerCode(TThreadParams& job, int code) {
    if (job.notifyWindow) job.notifyWindow->PostAnalyzerMessage(code, job.analyzerSlot);
}

// --- mailbox ---------------------------------------------------------------

void AnalyzerMailbox::PostAnalyzerMessage(int code, int analyzerSlot) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(AnalyzerMessage{WM_ANALYZER, code, analyzerSlot});
    // Called under the lock: once SetWakeUp has replaced the call, no post is
    // still inside the old one, so whatever it reaches may go away.
    if (wakeUp_) wakeUp_();
}

bool AnalyzerMailbox::Take(AnalyzerMessage& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    message = queue_.front();
    queue_.pop_front();
    return true;
}

void AnalyzerMailbox::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

void InitAnalyzer() {
    // The three locks are objects of static lifetime, alive before the first
    // job and until the process ends; nothing else needs preparing.
}

int AnalyzeThread(TThreadParams& job) {
    job.failed = false;
    job.telecined = false;
    job.interlaced = false;
    job.topFieldFirst = true;
    job.noMotion = false;
    job.failureText.clear();
    int exitCode = 1;
    const uint32_t fingerprint = MovieFingerprint(job.moviePath);
    if (job.movieSlot > 0) {
        bool found = false;
        if (job.useDatabase) {
            try {
                found = LookupFieldDatabase(fingerprint, job.telecined, job.interlaced, job.topFieldFirst);
            } catch (const std::exception&) {
                found = false;
            }
        }
        if (!found) {
            bool ok = false;
            try {
                ok = ScanMovie(job);
            } catch (const std::exception&) {
                ok = false;
            }
            if (ok) {
                try {
                    StoreFieldDatabase(fingerprint, job.telecined, job.interlaced, job.topFieldFirst);
                } catch (const std::exception&) {
                    // The database stays as it was; the verdict still stands.
                }
            } else if (!job.abort) {
                PostAnalyzerCode(job, AnalyzerFailed);
            }
            job.failed = !ok;
            if (!ok) exitCode = 0;
        }
    }
    PostAnalyzerCode(job, AnalyzerFinished);
    return exitCode;
}

}  // namespace kivo
