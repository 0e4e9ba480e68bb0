// The bytes at an address of the page's own site (a sitemap, a feed), fetched as the page would, with
// its cookies, as base64; throws with the server's status when it answers with no file.
async function (address) {
    const answer = await fetch(address, {credentials: 'include', signal: AbortSignal.timeout(60000)});
    if (!answer.ok)
        throw new Error(`the server answered ${answer.status} ${answer.statusText}`.trim());
    const bytes = new Uint8Array(await answer.arrayBuffer());
    const PIECE = 0x8000;
    let binary = '';
    for (let at = 0; at < bytes.length; at += PIECE)
        binary += String.fromCharCode.apply(null, bytes.subarray(at, at + PIECE));
    return btoa(binary);
}
