    // Part of the page's read (bodymarkup.js): the open shadow trees of web components come along as
    // declarative shadow trees (<template shadowrootmode="open">, first in their hosts), so that
    // they show in another file without any script. hostCopies(live, copyIn) gives the shadow hosts
    // of a live tree, each with its copy; standIn(pairs) copies the tree of each host (with those of
    // the hosts in it, in turn), has copy(live, copied, copyIn) make the copy what the read wants,
    // and puts a stand-in first in the copied host; restored(html) puts the trees in place of the
    // stand-ins; trees() gives the copies of the trees.
    const shadowStandIns = (copyDocument, nonce, pairing, copy) => {
        const shadows = [];
        const hostCopies = (live, copyIn) => [...live.querySelectorAll('*')].flatMap(
            element => element.shadowRoot ? [[element, copyIn(element)]] : []);
        const standIn = pairs => {
            for (const [host, copiedHost] of pairs) {
                const copied = copyDocument.createElement('div');
                for (const child of host.shadowRoot.childNodes)
                    copied.appendChild(copyDocument.importNode(child, true));
                const copyIn = pairing(host.shadowRoot, copied);
                const inner = hostCopies(host.shadowRoot, copyIn);
                copy(host.shadowRoot, copied, copyIn);
                standIn(inner);
                shadows.push({copied, delegates: host.shadowRoot.delegatesFocus ? ' shadowrootdelegatesfocus=""' : ''});
                copiedHost.prepend(copyDocument.createComment('quiltpage-shadow-' + nonce + '-' + (shadows.length - 1)));
            }
        };
        const standIns = new RegExp('<!--quiltpage-shadow-' + nonce + '-(\\d+)-->', 'g');
        const restored = html => html.replace(standIns, (standIn, index) => {
            const shadow = shadows[Number(index)];
            return restored('<template shadowrootmode="open"' + shadow.delegates + '>' + shadow.copied.innerHTML +
                            '</template>');
        });
        return {hostCopies, standIn, restored, trees: () => shadows.map(shadow => shadow.copied)};
    };
