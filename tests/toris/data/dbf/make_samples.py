#!/usr/bin/python3
# Small tables in the other formats the engine reads, written by Debian's python3-dbf (an independent
# xBase library). Run from this folder with /usr/bin/python3; the outputs are committed.
import datetime
import os

import dbf

for name in os.listdir('.'):
    if name.lower().endswith(('.dbf', '.fpt', '.dbt')):
        os.remove(name)

t = dbf.Table('VFPALL.DBF', 'NAME C(10); NUM N(6,2); CNT I; DBL B; STAMP T; NOTE M; OK L; DAY D; CUR Y',
              dbf_type='vfp', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('M\xfcller', 12.5, -7, 3.25, datetime.datetime(2024, 5, 17, 8, 30, 15), 'Memo text \xe4', True,
          datetime.date(2024, 5, 17), 12.3456))
t.append(('', 0, 0, 0.0, None, '', None, None, 0))
t.close()

t = dbf.Table('FOXMEMO.DBF', 'NAME C(10); NOTE M', dbf_type='fp', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('abc', 'x' * 600))
t.append(('def', ''))
t.close()

t = dbf.Table('DB3MEMO.DBF', 'NAME C(10); NOTE M; DAY D', dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('abc', 'dBASE memo\r\nline2', datetime.date(2001, 2, 3)))
t.close()
