// Which of the given pages of the document's own site its server says have not changed since they
// were read: asked with their ETag (If-None-Match) and Last-Modified (If-Modified-Since), it answers
// 304 Not Modified. A few are asked at a time; a page of another site, one that gives neither, and
// one that is not answered within 20 s are taken to have changed. Only the answer's head is waited
// for: a changed page's body is not fetched here.
async function (pages, atOnce) {
    const own = page => {
        try {
            const url = new URL(page.address);
            return url.origin === location.origin && (page.etag || page.lastModified);
        } catch (e) {
            return false;
        }
    };
    const asked = pages.filter(own);
    const unchanged = [];
    let next = 0;
    const ask = async () => {
        while (next < asked.length) {
            const page = asked[next++];
            const headers = {};
            if (page.etag)
                headers['If-None-Match'] = page.etag;
            if (page.lastModified)
                headers['If-Modified-Since'] = page.lastModified;
            const stop = new AbortController();
            const timer = setTimeout(() => stop.abort(), 20000);
            try {
                const answer = await fetch(page.address, {credentials: 'include', headers, signal: stop.signal});
                if (answer.status === 304)
                    unchanged.push(page.address);
            } catch (e) {
                // Not answered: taken to have changed.
            } finally {
                clearTimeout(timer);
                stop.abort();
            }
        }
    };
    await Promise.all(Array.from({length: Math.max(1, atOnce)}, ask));
    return unchanged;
}
