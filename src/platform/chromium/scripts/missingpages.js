// Which of the given addresses of the page's own site its server says it does not have (it answers
// 404 or 410 to a HEAD request), for a list of a contents page's pages to leave out links that lead
// nowhere. Asked a few at a time; an address of another site, of no HTTP server, or that does not
// answer within 10 s is taken to be there: its join will tell.
async function (addresses) {
    const GONE = new Set([404, 410]);
    const ASKED_AT_ONCE = 4;
    const own = address => {
        try {
            const url = new URL(address);
            return url.origin === location.origin && (url.protocol === 'http:' || url.protocol === 'https:');
        } catch (e) {
            return false;
        }
    };
    const asked = addresses.filter(own);
    const missing = new Set();
    let next = 0;
    const ask = async () => {
        while (next < asked.length) {
            const address = asked[next++];
            try {
                const answer = await fetch(address, {method: 'HEAD', credentials: 'include', cache: 'no-store',
                                                     signal: AbortSignal.timeout(10000)});
                if (GONE.has(answer.status))
                    missing.add(address);
            } catch (e) {
                // Not answered: taken to be there.
            }
        }
    };
    await Promise.all(Array.from({length: ASKED_AT_ONCE}, ask));
    return addresses.filter(address => missing.has(address));
}
