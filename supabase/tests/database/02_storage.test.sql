-- The "logs" bucket: private, bounded, one content type; a customer only adds
-- files under their own folder and reads, replaces or deletes none; staff read
-- every file.
begin;
\ir _helpers.psql
select plan(20);

select pg_temp.make_user('aaaaaaaa-0000-4000-8000-00000000000a', 'a@test.invalid');
select pg_temp.make_user('bbbbbbbb-0000-4000-8000-00000000000b', 'b@test.invalid');
select pg_temp.make_user('5aff0000-0000-4000-8000-000000000005', 'staff@test.invalid', true);
insert into storage.buckets (id, name, public) values ('other', 'other', false);

select results_eq($$select public, file_size_limit > 0, allowed_mime_types from storage.buckets where id = 'logs'$$,
                  $$values (false, true, array['application/octet-stream'])$$,
                  'logs is private, bounded, and takes the content type the program sends');

select is(storage.foldername('aaaa/QEM_x.qemlog'), array['aaaa'], 'foldername: the folders without the file');
select is(storage.foldername('a/b/c.qemlog'), array['a', 'b'], 'foldername: every folder, outermost first');
select is(storage.foldername('c.qemlog'), '{}'::text[], 'foldername: none at the root');
select is(storage.filename('a/b/c.qemlog'), 'c.qemlog', 'filename: the last part');
select is(storage.extension('a/b/c.qemlog'), 'qemlog', 'extension: after the last dot');

-- The upload as the storage service makes it: the caller's insert.
create function pg_temp.upload_as(who uuid, bucket text, object text) returns text
language plpgsql as $$
begin
  perform pg_temp.act_as(who);
  begin
    insert into storage.objects (bucket_id, name, owner) values (bucket, object, who);
  exception when others then
    perform pg_temp.act_as_owner();
    return sqlstate || ': ' || sqlerrm;
  end;
  perform pg_temp.act_as_owner();
  return 'stored';
end
$$;

select is(pg_temp.upload_as('aaaaaaaa-0000-4000-8000-00000000000a', 'logs',
                            'aaaaaaaa-0000-4000-8000-00000000000a/QEM_VF1_20250307.qemlog'),
          'stored', 'a customer uploads into their own folder');
select is(pg_temp.upload_as('aaaaaaaa-0000-4000-8000-00000000000a', 'logs',
                            'bbbbbbbb-0000-4000-8000-00000000000b/QEM_VF1_20250307.qemlog'),
          '42501: new row violates row-level security policy for table "objects"',
          'an upload into another customer''s folder is refused by the policy');
select is(pg_temp.upload_as('aaaaaaaa-0000-4000-8000-00000000000a', 'logs', 'QEM_VF1_20250307.qemlog'),
          '42501: new row violates row-level security policy for table "objects"',
          'an upload outside any folder is refused');
select is(pg_temp.upload_as('aaaaaaaa-0000-4000-8000-00000000000a', 'logs',
                            'aaaaaaaa-0000-4000-8000-00000000000a/../bbbbbbbb-0000-4000-8000-00000000000b/x.qemlog'),
          '42501: new row violates row-level security policy for table "objects"',
          'an upload reaching out of the folder is refused');
select is(pg_temp.upload_as('aaaaaaaa-0000-4000-8000-00000000000a', 'other',
                            'aaaaaaaa-0000-4000-8000-00000000000a/x.qemlog'),
          '42501: new row violates row-level security policy for table "objects"',
          'an upload into another bucket is refused');
select is(pg_temp.upload_as(null, 'logs', 'aaaaaaaa-0000-4000-8000-00000000000a/y.qemlog'),
          '42501: new row violates row-level security policy for table "objects"',
          'the public key uploads nothing');
select is(pg_temp.upload_as('bbbbbbbb-0000-4000-8000-00000000000b', 'logs',
                            'bbbbbbbb-0000-4000-8000-00000000000b/QEM_b.qemlog'),
          'stored', 'B uploads into B''s folder');

select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a', 'select count(*) from storage.objects'),
          0::bigint, 'a customer reads no file, not even their own');
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            $$update storage.objects set metadata = '{}' where owner = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
          0::bigint, 'a customer replaces no file of theirs');
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a', 'delete from storage.objects'),
          0::bigint, 'a customer deletes no file');
select is(pg_temp.count_as(null, 'select count(*) from storage.objects'), 0::bigint,
          'the public key reads no file');
select is(pg_temp.count_as('5aff0000-0000-4000-8000-000000000005',
                           $$select count(*) from storage.objects where bucket_id = 'logs'$$),
          2::bigint, 'staff read every customer''s log');
select is(pg_temp.change_as('5aff0000-0000-4000-8000-000000000005', 'delete from storage.objects'),
          0::bigint, 'staff delete no log through the API either');
select is((select count(*) from storage.objects), 2::bigint, 'both logs are still stored');

select * from finish();
rollback;
