// Whether the document is a site's check of the browser or a wall against robots ("Just a moment...",
// "Checking your browser", a captcha to solve) rather than the page asked for: what tells so, or ''
// when it is not. Only a page with little text of its own is taken for one, so that an article about
// such checks is not.
function () {
    const TITLES = /^(just a moment|checking your browser|attention required|please wait|one more step|verifying you are human|are you a robot|access denied|ddos-guard|security check|human verification|pardon our interruption)\b/i;
    const MARKERS = ['#challenge-form', '#challenge-running', '#challenge-stage', '#cf-challenge-running',
                     '.cf-browser-verification', 'script[src*="/cdn-cgi/challenge-platform/"]', '#px-captcha',
                     '.g-recaptcha', '.h-captcha', '.cf-turnstile', 'iframe[src*="captcha"]', '#ddg-captcha',
                     'form[action*="captcha"]'];
    const WORDS = /(checking your browser before accessing|enable javascript and cookies to continue|verify you are (a )?human|complete the security check|needs to review the security of your connection)/i;
    const text = (document.body ? document.body.innerText : '').trim();
    if (text.length > 3000)
        return '';
    const title = document.title.trim();
    if (TITLES.test(title))
        return `"${title}"`;
    for (const marker of MARKERS) {
        if (document.querySelector(marker))
            return title ? `"${title}"` : 'a captcha';
    }
    const words = text.match(WORDS);
    return words ? `"${words[0]}"` : '';
}
