#!/usr/bin/env python3
"""How the thread check sorts a sanitizer report: Qt's own only when the
racing frames themselves are Qt's."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import tsan_report  # noqa: E402

NAMES = ['QObjectPrivate::connectImpl', 'QObjectPrivate::ConnectionData::resizeSignalVector',
         'QGestureManager::instance']
QT = '(libQt6Core.so.6+0x1234)'
OURS = '(tst_example+0x99)'


def report(current, previous, heap=None):
    text = ' WARNING: ThreadSanitizer: data race (pid=1)\n'
    text += '  Write of size 8 at 0x7b0400000010 by thread T1:\n'
    text += ''.join('    #%d %s\n' % (i, f) for i, f in enumerate(current))
    text += '\n  Previous read of size 8 at 0x7b0400000010 by main thread:\n'
    if previous is None:
        text += '    [failed to restore the stack]\n'
    text += ''.join('    #%d %s\n' % (i, f) for i, f in enumerate(previous or []))
    if heap is not None:
        text += '\n  Location is heap block of size 64 at 0x7b0400000000 allocated by main thread:\n'
        text += ''.join('    #%d %s\n' % (i, f) for i, f in enumerate(heap))
    return text + '\nSUMMARY: ThreadSanitizer: data race\n'


class Sorting(unittest.TestCase):
    def test_cases(self):
        connect = 'QObjectPrivate::connectImpl(QObject const*) qobject.cpp:5000 ' + QT
        activate = 'QMetaObject::activate(QObject*, int, void**) qobject.cpp:4000 ' + QT
        ours = 'Peer::onReadyRead() peer.cpp:40 ' + OURS
        tsan = '__tsan_memcpy (libtsan.so.2+0x5000)'
        alloc = 'QObjectPrivate::ConnectionData::resizeSignalVector(unsigned) qobject_p.h:200 ' + QT
        cases = [
            ('both racing frames Qt, one named', report([connect], [activate]), NAMES[0]),
            ('sanitizer frame above the Qt one', report([tsan, connect], [activate]), NAMES[0]),
            # A named Qt frame further down does not make our racing frame Qt's.
            ('our frame under a named Qt frame', report([ours, connect], [activate]), None),
            ('our frame on the other side', report([connect], [ours, activate]), None),
            ('both Qt, none named', report([activate], [activate]), None),
            ('lost stack, Qt memory', report([activate], None, [alloc]), NAMES[1]),
            ('lost stack, our memory', report([activate], None, ['Peer::Peer() peer.cpp:10 ' + OURS]), None),
            ('lost stack, our racing frame', report([ours], None, [alloc]), None),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(tsan_report.qt_signature(text, NAMES), expected)


if __name__ == '__main__':
    unittest.main()
